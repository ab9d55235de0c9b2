# velmor_add_test(NAME SOURCES ... LIBS ... [TZ_BOTH] [LABELS ...])
#
# One GoogleTest executable whose cases run under TZ=UTC; with TZ_BOTH they
# run a second time under Europe/Zurich (prefix "zurich."), for code whose
# results must not depend on the local time zone.
function(velmor_add_test name)
  cmake_parse_arguments(T "TZ_BOTH" "" "SOURCES;LIBS;LABELS" ${ARGN})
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
endfunction()
