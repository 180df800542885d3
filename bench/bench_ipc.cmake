# The inter-process benchmark compares with POSIX message queues (librt) and Boost.Interprocess
# (header-only, libboost-dev).
find_package(Boost REQUIRED)
target_link_libraries(${BENCH_TARGET} PRIVATE Boost::headers rt)
