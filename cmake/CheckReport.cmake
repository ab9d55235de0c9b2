# SPDX-License-Identifier: MIT
# The end of a source check (IncludeDirection, FormatBoundaries,
# MessageStream): each violation on a line of its own, then the count and
# what they are; or the line that all is well.
function(report_violations violations what all_well)
  if(violations)
    foreach(v IN LISTS violations)
      message(NOTICE "${v}")
    endforeach()
    list(LENGTH violations n)
    message(FATAL_ERROR "${n} ${what}")
  endif()
  message(STATUS "${all_well}")
endfunction()
