# The FTP benchmark runs the kit against the FTP server of the network tests.
target_link_libraries(${BENCH_TARGET} PRIVATE network network_test_servers)
