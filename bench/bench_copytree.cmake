# The copy-tree benchmark makes its data root with the shared generator script; without
# BRIVEL_DATAROOT_TOOL in the environment it looks for it beside the repository.
target_compile_definitions(${BENCH_TARGET} PRIVATE "BRIVEL_SOURCE_DIR=\"${PROJECT_SOURCE_DIR}\"")
