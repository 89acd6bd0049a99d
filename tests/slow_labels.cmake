# Read by ctest once the unit tests are discovered: the slow ones keep the
# unit label and take slow beside it (tests/CMakeLists.txt).
if(skarvel_slow_tests)
  set_tests_properties(${skarvel_slow_tests} PROPERTIES LABELS "unit;slow")
endif()
