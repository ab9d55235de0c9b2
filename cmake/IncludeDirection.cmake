# SPDX-License-Identifier: MIT
# Checks that every include in a source tree points down the layers.
#
#   cmake -DSOURCE_DIR=<dir with src/> -P cmake/IncludeDirection.cmake
#
# A file's layer is its folder under src/ (formats/<format> for a file
# format). It may include its own layer and the layers listed for it below;
# anything else is an include that points up or sideways, and the check
# fails naming the file and the include.

set(allowed_numtext "")
set(allowed_symbols core)
set(allowed_device "")
set(allowed_terrakit numtext)
set(allowed_core numtext)
set(allowed_present core numtext terrakit)
set(allowed_serial core device)
set(allowed_usb core device)
set(allowed_protocol core device)
# Every file format: the shared reader interface (formats) and the leaves;
# never another format.
set(allowed_format core formats numtext present symbols terrakit)
set(allowed_formats core numtext present symbols terrakit)
set(allowed_download core device protocol symbols)
set(allowed_upload core device download protocol symbols)
set(allowed_live core device protocol)
# The track tools work on the store; files and receivers are the app's.
set(allowed_filters core numtext terrakit)
# The composition root.
set(allowed_app ALL)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "IncludeDirection: SOURCE_DIR not given")
endif()

# The layer of a path below src/: "formats/ozi" for formats/ozi/reader.cpp,
# "formats" for formats/reader.hpp, else the first folder.
function(layer_of path out)
  string(REGEX MATCH "^[^/]+" top "${path}")
  if(top STREQUAL "formats" AND path MATCHES "^formats/([^/]+)/")
    set(${out} "formats/${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "${top}" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.hpp")
set(violations "")
foreach(rel IN LISTS sources)
  layer_of("${rel}" from)
  if(from MATCHES "^formats/")
    set(rule allowed_format)
  else()
    set(rule allowed_${from})
  endif()
  if(NOT DEFINED ${rule})
    list(APPEND violations "src/${rel}: folder ${from} has no place in the layers")
    continue()
  endif()
  if("${${rule}}" STREQUAL "ALL")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/src/${rel}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${line}")
    if(NOT inc MATCHES "/")
      continue()  # a file beside this one
    endif()
    layer_of("${inc}" to)
    if(to STREQUAL from)
      continue()
    endif()
    list(FIND ${rule} "${to}" at)
    if(at LESS 0)
      string(JOIN " " may ${from} ${${rule}})
      list(APPEND violations "src/${rel}: includes ${inc} (${from} may include only ${may})")
    endif()
  endforeach()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/CheckReport.cmake")
report_violations("${violations}" "includes point up the layers" "every include points down the layers (${SOURCE_DIR}/src)")
