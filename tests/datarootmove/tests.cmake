target_link_libraries(${TEST_TARGET} PRIVATE datarootmove_core)
# The data service's stand-in is laid out in the build tree where the tool looks for it.
add_dependencies(${TEST_TARGET} compat_dataservice)
get_property(data_service_dir GLOBAL PROPERTY BRIVEL_DATA_SERVICE_DIR)
target_compile_definitions(${TEST_TARGET} PRIVATE BRIVEL_DATA_SERVICE_DIR="${data_service_dir}")
# The translations built into the bundle.
add_dependencies(${TEST_TARGET} datarootmove_translations)
target_compile_definitions(${TEST_TARGET} PRIVATE
  BRIVEL_BUNDLE_TRANSLATIONS="${CMAKE_BINARY_DIR}/BrivelDataRootMove.app/Contents/Resources/Translations")
# A free loopback port for the data service's stand-in.
target_link_libraries(${TEST_TARGET} PRIVATE network_test_servers)
# The tool's own tests run the program built with the scripted driver, and see what it syncs.
add_dependencies(${TEST_TARGET} BrivelDataRootMove BrivelDataRootMoveDriven datarootmove_sync_recorder)
target_compile_definitions(${TEST_TARGET} PRIVATE BRIVEL_TOOL_PATH="$<TARGET_FILE:BrivelDataRootMoveDriven>"
                                                  BRIVEL_SYNC_RECORDER="$<TARGET_FILE:datarootmove_sync_recorder>"
                                                  BRIVEL_SOURCE_PATH="${PROJECT_SOURCE_DIR}")
# Two runs of the tool at once would trip its single-instance check, and the tool refuses to move
# while it sees the stand-in service or a program named like the product's: the tests that start
# either run one at a time.
set(tool_lock_file ${CMAKE_CURRENT_BINARY_DIR}/${TEST_TARGET}_tool_locks.cmake)
file(WRITE ${tool_lock_file} "
foreach(test IN LISTS ${TEST_TARGET}_TESTS)
  if(test MATCHES \"^(DataRootMoveTool|DataServiceStandIn|DataServiceClient|RunningProcesses)\\\\.\")
    set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK brivel_datarootmove_tool)
  endif()
endforeach()
")
cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${tool_lock_file})
