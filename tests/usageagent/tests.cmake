find_package(SQLite3 REQUIRED)
target_link_libraries(${TEST_TARGET} PRIVATE usageagent_core compat_analytics SQLite::SQLite3)

# Tests that run UsageAgent and the sender tool as real processes; they and the receiver's tests
# share the machine-wide registry "GIPC", so a resource lock keeps them apart within a test run
# (they also take a machine-wide file lock against other runs).
add_dependencies(${TEST_TARGET} UsageAgent UsageAgentShortWaits usage-send)
target_compile_definitions(${TEST_TARGET} PRIVATE USAGE_AGENT_PATH="$<TARGET_FILE:UsageAgent>"
                                                  USAGE_AGENT_SHORT_WAITS_PATH="$<TARGET_FILE:UsageAgentShortWaits>"
                                                  USAGE_SEND_PATH="$<TARGET_FILE:usage-send>")
set(agent_lock_file ${CMAKE_CURRENT_BINARY_DIR}/${TEST_TARGET}_agent_locks.cmake)
file(WRITE ${agent_lock_file} "
foreach(test IN LISTS ${TEST_TARGET}_TESTS)
  if(test MATCHES \"^(UsageAgentProcess|GsaaIPCReceiverTest|GsaaIPCReceiverRegistration)\\\\.\")
    set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK brivel_ipc_registry)
  endif()
endforeach()
")
cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${agent_lock_file})
