# What every network test program links: the kit, the component stand-in, its scripted fake and the
# test servers. Each room's tests.cmake includes this file.
target_link_libraries(${TEST_TARGET} PRIVATE network compat_ipworks ipworks_fake compat_posix network_test_servers)
