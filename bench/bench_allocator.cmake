# The allocator benchmark compares the pool with mimalloc.
find_library(MIMALLOC_LIBRARY mimalloc REQUIRED)
find_path(MIMALLOC_INCLUDE_DIR mimalloc.h REQUIRED)
target_include_directories(${BENCH_TARGET} PRIVATE ${MIMALLOC_INCLUDE_DIR})
target_link_libraries(${BENCH_TARGET} PRIVATE ${MIMALLOC_LIBRARY})
