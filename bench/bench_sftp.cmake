# The SFTP benchmark runs the kit against the sshd of the network tests.
target_link_libraries(${BENCH_TARGET} PRIVATE network network_test_servers)
