# SPDX-License-Identifier: MIT
# Checks that every source file of the tree names its licence in one of its
# first lines ("SPDX-License-Identifier: MIT" in a comment), so that a file
# copied out of velmor still says under which terms:
#   cmake -DSOURCE_DIR=<top of a tree> -P cmake/LicenceLines.cmake
#
# The copies of published files in tests/data keep their own terms and are
# not looked at.

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "LicenceLines: SOURCE_DIR not given")
endif()

set(globs "")
foreach(dir src tools tests bench fuzz)
  list(APPEND globs "${SOURCE_DIR}/${dir}/*.cpp" "${SOURCE_DIR}/${dir}/*.hpp" "${SOURCE_DIR}/${dir}/*.h"
       "${SOURCE_DIR}/${dir}/CMakeLists.txt" "${SOURCE_DIR}/${dir}/*.cmake" "${SOURCE_DIR}/${dir}/*.sh")
endforeach()
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" ${globs})
set(violations "")
foreach(rel IN LISTS sources)
  if(rel MATCHES "^tests/data/" OR rel MATCHES "^tests/layering/[a-z]+/")
    continue()  # published copies, and the checks' own fixtures
  endif()
  file(STRINGS "${SOURCE_DIR}/${rel}" head LIMIT_COUNT 3)
  if(NOT head MATCHES "SPDX-License-Identifier: ")
    list(APPEND violations "${rel}: no SPDX-License-Identifier line at the top (add: // SPDX-License-Identifier: MIT, or # for CMake and shell)")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/CheckReport.cmake")
report_violations("${violations}" "files name no licence" "every source file names its licence (${SOURCE_DIR})")
