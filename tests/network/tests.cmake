# The network kit's tests link the kit, the component stand-in, its scripted fake and the test
# servers.
target_link_libraries(${TEST_TARGET} PRIVATE network compat_ipworks ipworks_fake compat_posix network_test_servers)
