# The tests of the components' helpers stop the kit's renames in their own program, and run a road
# against the network tests' servers: they link what the network tests link.
include(${CMAKE_CURRENT_LIST_DIR}/../../../network/links.cmake)
target_link_libraries(${TEST_TARGET} PRIVATE compat_macos)
# They belong to the network label, as the component stand-in's other tests do.
set(subsystem network)
