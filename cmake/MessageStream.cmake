# SPDX-License-Identifier: MIT
# Checks that nothing in src/ writes to standard error past the Reporter
# (src/core/messages.*), which adds the prefix, escapes control characters
# and keeps the progress line apart:
#   cmake -DSOURCE_DIR=<dir with src/> -P cmake/MessageStream.cmake
#
# terrakit is a library of its own: its context falls back to standard
# error only for a host that sets no message sink (velmor sets one).

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "MessageStream: SOURCE_DIR not given")
endif()

set(allowed "core/messages.cpp" "core/messages.hpp" "terrakit/context.hpp")
# Names of the standard error stream; comments are not looked at.
set(pattern "(^|[^A-Za-z0-9_])(stderr|STDERR_FILENO|std::cerr|std::clog|perror[ \t]*\\()")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.hpp")
set(violations "")
foreach(rel IN LISTS sources)
  list(FIND allowed "${rel}" at)
  if(at GREATER -1)
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/src/${rel}" lines REGEX "${pattern}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "${pattern}")
      string(STRIP "${line}" shown)
      string(REPLACE ";" "" shown "${shown}")  # a list separator to CMake
      list(APPEND violations "src/${rel}: writes to standard error past the Reporter: ${shown}")
    endif()
  endforeach()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/CheckReport.cmake")
report_violations("${violations}" "lines write to standard error past the Reporter" "every message goes through the Reporter (${SOURCE_DIR}/src)")
