# The copy-tree benchmark makes its data root with tools/make-dataroot.py (or the generator that
# BRIVEL_DATAROOT_TOOL names).
target_compile_definitions(${BENCH_TARGET} PRIVATE "BRIVEL_SOURCE_DIR=\"${PROJECT_SOURCE_DIR}\"")
