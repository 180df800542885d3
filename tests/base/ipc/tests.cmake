# Tests of the test registry share one machine-wide name: a resource lock keeps them apart within
# a test run (they also take a machine-wide file lock against other runs). The discovered test
# names exist only when CTest reads the discovery file, so the property is set by a file read
# after it.
set(ipc_lock_file ${CMAKE_CURRENT_BINARY_DIR}/${TEST_TARGET}_locks.cmake)
file(WRITE ${ipc_lock_file} "
foreach(test IN LISTS ${TEST_TARGET}_TESTS)
  if(test MATCHES \"^(TestRegistry|GIPCManagerRegistry)\\\\.\")
    set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK brivel_ipc_test_registry)
  endif()
endforeach()
")
cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ipc_lock_file})
