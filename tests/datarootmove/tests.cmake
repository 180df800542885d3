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
