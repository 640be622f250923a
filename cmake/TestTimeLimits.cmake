# Every test has a time limit, so that a test that hangs fails on its own
# instead of holding the run up to CTest's default of 1500 s (or for ever,
# for a ctest run with none). The limit is SQX_TEST_TIMEOUT seconds, which a
# directory may set for its own tests; a TIMEOUT that a test is given itself
# comes after it and wins. Included after GoogleTest; tests/time_limits.py
# fails a run in which a test has no TIMEOUT.
set(SQX_TEST_TIMEOUT 60)

# The discovered tests: the default goes ahead of the call's own properties.
function(gtest_discover_tests target)
  set(args ${ARGN})
  list(FIND args PROPERTIES at)
  if(at EQUAL -1)
    list(APPEND args PROPERTIES TIMEOUT ${SQX_TEST_TIMEOUT})
  else()
    math(EXPR at "${at} + 1")
    list(INSERT args ${at} TIMEOUT ${SQX_TEST_TIMEOUT})
  endif()
  _gtest_discover_tests(${target} ${args})
endfunction()

# The tests that this directory added with add_test and gave no TIMEOUT get
# the default; called at the end of a directory that has such tests.
function(sqx_default_test_timeouts)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT timeout)
    if(NOT timeout)
      set_tests_properties(${test} PROPERTIES TIMEOUT ${SQX_TEST_TIMEOUT})
    endif()
  endforeach()
endfunction()
