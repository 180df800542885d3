# The messaging benchmark runs the kit's broadcaster in network namespaces made as the tests make them.
target_link_libraries(${BENCH_TARGET} PRIVATE network network_test_servers)
