# Run by ctest after the end-to-end tests are discovered: the suites that run
# in the ordinary build alone (CMakeLists.txt) carry the label ordinary_only
# beside e2e.
if(QZ_ORDINARY_ONLY_TESTS)
  set_tests_properties(${QZ_ORDINARY_ONLY_TESTS} PROPERTIES LABELS "e2e;ordinary_only")
endif()
