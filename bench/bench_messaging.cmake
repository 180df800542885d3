# The messaging benchmark runs the kit's broadcaster in network namespaces made as the tests make them.
target_link_libraries(${BENCH_TARGET} PRIVATE network)
if(TARGET network_test_servers)
  target_link_libraries(${BENCH_TARGET} PRIVATE network_test_servers)
endif()
