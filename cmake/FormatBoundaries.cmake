# SPDX-License-Identifier: MIT
# Checks that each file format stays in its folder and is reached only
# through the format table:
#   cmake -DSOURCE_DIR=<dir with src/> -P cmake/FormatBoundaries.cmake
#
# A writer (src/formats/<f>/writer*) includes nothing of another format; a
# reader or writer header (formats/<f>/reader.hpp, writer.hpp) is included
# only by its own folder and by the table, src/app/file_formats.cpp. The
# check fails naming the file and the include.

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "FormatBoundaries: SOURCE_DIR not given")
endif()

set(table "app/file_formats.cpp")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.hpp")
set(violations "")
foreach(rel IN LISTS sources)
  set(own "")
  if(rel MATCHES "^formats/([^/]+)/")
    set(own "${CMAKE_MATCH_1}")
  endif()
  get_filename_component(name "${rel}" NAME)
  file(STRINGS "${SOURCE_DIR}/src/${rel}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${line}")
    if(NOT inc MATCHES "^formats/([^/]+)/(.*)$")
      continue()
    endif()
    set(format "${CMAKE_MATCH_1}")
    set(file "${CMAKE_MATCH_2}")
    if(format STREQUAL own)
      continue()
    endif()
    if(own AND name MATCHES "^writer")
      list(APPEND violations "src/${rel}: a writer includes ${inc} of another format")
    elseif(file MATCHES "^(reader|writer)\\.hpp$" AND NOT rel STREQUAL table)
      list(APPEND violations "src/${rel}: includes ${inc}, which only the format table (src/${table}) may")
    endif()
  endforeach()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/CheckReport.cmake")
report_violations("${violations}" "includes cross a format's boundary" "every format is reached through the format table (${SOURCE_DIR}/src)")
