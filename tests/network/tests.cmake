# The network kit's tests link the kit, the component stand-in, its scripted fake and the test
# servers (nginx fixture and scripted server).
target_link_libraries(${TEST_TARGET} PRIVATE compat_ipworks compat_ipworks_fake compat_posix)
if(TARGET network)
  target_link_libraries(${TEST_TARGET} PRIVATE network)
endif()
if(TARGET network_test_servers)
  target_link_libraries(${TEST_TARGET} PRIVATE network_test_servers)
endif()
