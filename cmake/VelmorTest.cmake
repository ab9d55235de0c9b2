# SPDX-License-Identifier: MIT
# velmor_add_test(NAME SOURCES ... LIBS ... [TZ_BOTH] [TZ_WIDE filter] [LABELS ...])
#
# One GoogleTest executable whose cases run under TZ=UTC; with TZ_BOTH they
# run a second time under Europe/Zurich (prefix "zurich."), for code whose
# results must not depend on the local time zone. The cases that TZ_WIDE's
# GoogleTest filter selects (those that hold in any zone, for code that works
# in local time) run also under Europe/London ("london.") and under
# Pacific/Apia ("apia."), a zone that moved across the date line, without
# running the whole executable in every zone.
function(velmor_add_test name)
  cmake_parse_arguments(T "TZ_BOTH" "TZ_WIDE" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} velmor_test_support GTest::gtest GTest::gtest_main)
  set(props TIMEOUT 300)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TZ=UTC" ${props})
  if(T_TZ_BOTH)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "zurich."
      PROPERTIES ENVIRONMENT "TZ=Europe/Zurich" ${props})
  endif()
  if(T_TZ_WIDE)
    foreach(zone "london;Europe/London" "apia;Pacific/Apia")
      list(GET zone 0 prefix)
      list(GET zone 1 tz)
      gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        TEST_PREFIX "${prefix}."
        TEST_FILTER "${T_TZ_WIDE}"
        PROPERTIES ENVIRONMENT "TZ=${tz}" ${props})
    endforeach()
  endif()
endfunction()
