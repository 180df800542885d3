# The data-root move benchmark links the tool's library and makes its data root with the shared
# generator script (or the one BRIVEL_DATAROOT_TOOL names).
target_link_libraries(${BENCH_TARGET} PRIVATE datarootmove_core)
target_compile_definitions(${BENCH_TARGET} PRIVATE "BRIVEL_SOURCE_DIR=\"${PROJECT_SOURCE_DIR}\"")
# The whole program as its tests build it, driven from Move to the result box.
add_dependencies(${BENCH_TARGET} BrivelDataRootMoveDriven)
target_compile_definitions(${BENCH_TARGET} PRIVATE "BRIVEL_DRIVEN_TOOL=\"$<TARGET_FILE:BrivelDataRootMoveDriven>\"")
