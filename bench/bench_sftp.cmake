# The SFTP benchmark runs the kit against the sshd of the network tests.
target_link_libraries(${BENCH_TARGET} PRIVATE network)
if(TARGET network_test_servers)
  target_link_libraries(${BENCH_TARGET} PRIVATE network_test_servers)
endif()
