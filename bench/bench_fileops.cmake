# The file-handler benchmark links the Qt-based file operations and makes its data root with the
# shared generator script; without BRIVEL_DATAROOT_TOOL in the environment it looks beside the
# repository. rsync is its second peer.
target_link_libraries(${BENCH_TARGET} PRIVATE fileops)
target_compile_definitions(${BENCH_TARGET} PRIVATE "BRIVEL_SOURCE_DIR=\"${PROJECT_SOURCE_DIR}\"")
