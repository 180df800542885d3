target_link_libraries(${TEST_TARGET} PRIVATE compat_kernlib)
target_compile_definitions(${TEST_TARGET} PRIVATE KERNLIB_TEST_SOURCE_TREE="${PROJECT_SOURCE_DIR}")
