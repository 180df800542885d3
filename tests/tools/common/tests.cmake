# The senders' shared pieces are a library of their own beside the base library.
target_link_libraries(${TEST_TARGET} PRIVATE tools_common)
