target_link_libraries(${TEST_TARGET} PRIVATE datarootmove_core)
# The data service's stand-in is laid out in the build tree where the tool looks for it.
add_dependencies(${TEST_TARGET} compat_dataservice)
get_property(data_service_dir GLOBAL PROPERTY BRIVEL_DATA_SERVICE_DIR)
target_compile_definitions(${TEST_TARGET} PRIVATE BRIVEL_DATA_SERVICE_DIR="${data_service_dir}")
# The translations built into the bundle.
add_dependencies(${TEST_TARGET} datarootmove_translations)
target_compile_definitions(${TEST_TARGET} PRIVATE
  BRIVEL_BUNDLE_TRANSLATIONS="${CMAKE_BINARY_DIR}/BrivelDataRootMove.app/Contents/Resources/Translations")
# A loopback port held for the data service's stand-in.
target_link_libraries(${TEST_TARGET} PRIVATE network_test_servers)
# The tool's own tests run the program built with the scripted driver, and see what it syncs.
add_dependencies(${TEST_TARGET} BrivelDataRootMove BrivelDataRootMoveDriven datarootmove_sync_recorder)
target_compile_definitions(${TEST_TARGET} PRIVATE BRIVEL_TOOL_PATH="$<TARGET_FILE:BrivelDataRootMoveDriven>"
                                                  BRIVEL_SYNC_RECORDER="$<TARGET_FILE:datarootmove_sync_recorder>"
                                                  BRIVEL_SOURCE_PATH="${PROJECT_SOURCE_DIR}")
# lupdate lists the texts of the tool's sources for the translation test.
find_program(LUPDATE_EXECUTABLE NAMES lupdate lupdate-qt5 REQUIRED)
target_compile_definitions(${TEST_TARGET} PRIVATE BRIVEL_LUPDATE="${LUPDATE_EXECUTABLE}")
# The data root the tool's tests move, made once per test run by a set-up test that the tests
# needing it require; each test copies it.
set(test_data_root ${CMAKE_CURRENT_BINARY_DIR}/${TEST_TARGET}_dataroot)
target_compile_definitions(${TEST_TARGET} PRIVATE BRIVEL_TEST_DATA_ROOT="${test_data_root}")
add_test(NAME DataRootMoveTestRoot.Make
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/make-test-dataroot.sh ${PROJECT_SOURCE_DIR}/tools/make-dataroot.py
                 ${test_data_root})
set_tests_properties(DataRootMoveTestRoot.Make PROPERTIES FIXTURES_SETUP datarootmove_test_root LABELS datarootmove)
# Run as root, each test program runs the tool as a user of its own, so the tool's process checks
# see no other test's tools, stand-ins and programs named like the product's. Run as another user,
# all of them would see each other: the tests that start either then run one at a time.
set(tool_lock_file ${CMAKE_CURRENT_BINARY_DIR}/${TEST_TARGET}_tool_locks.cmake)
file(WRITE ${tool_lock_file} "
execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
foreach(test IN LISTS ${TEST_TARGET}_TESTS)
  if(NOT user STREQUAL \"0\" AND test MATCHES \"^(DataRootMoveTool|DataServiceStandIn|DataServiceClient|RunningProcesses)[./]\")
    set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK brivel_datarootmove_tool)
  endif()
  if(test MATCHES \"^(DataRootMoveTool|DataRootMoveRun)[./]\")
    set_tests_properties(\"\${test}\" PROPERTIES FIXTURES_REQUIRED datarootmove_test_root)
  endif()
endforeach()
")
cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${tool_lock_file})
# The tool's tests run the program many times and take the longest of all.
set(TEST_COST 50)
