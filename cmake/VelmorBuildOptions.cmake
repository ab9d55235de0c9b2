# SPDX-License-Identifier: MIT
# Compile and link options of velmor's own targets, set on each target
# rather than for the whole build, so that nothing of them reaches a project
# that builds against the installed terrakit.
#
# velmor_apply_build_options() walks every directory added so far and gives
# each target that compiles code:
#   - warnings: -Wall -Wextra everywhere; -Wshadow -Wconversion as well in
#     src/ and tools/, where VELMOR_WERROR (CI) makes them errors;
#   - the sanitizer or fuzzer instrumentation of VELMOR_SANITIZE and
#     VELMOR_FUZZ, which must reach every library a program links.
# Called once at the end of the top-level CMakeLists.txt, it also covers
# targets added later by any folder without their authors having to ask.

set(velmor_strict_dirs "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tools")

function(velmor_apply_options_to target dir)
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(imported OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
    return()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  foreach(strict IN LISTS velmor_strict_dirs)
    cmake_path(IS_PREFIX strict "${dir}" NORMALIZE in_strict)
    if(in_strict)
      target_compile_options(${target} PRIVATE -Wshadow -Wconversion)
      if(VELMOR_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
      endif()
    endif()
  endforeach()
  if(VELMOR_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(VELMOR_FUZZ)
    target_compile_options(${target} PRIVATE
      -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

function(velmor_apply_build_options)
  set(dirs "${PROJECT_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      velmor_apply_options_to(${target} "${dir}")
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
  endwhile()
endfunction()
