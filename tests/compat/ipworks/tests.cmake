# The component stand-in's tests run against the network tests' servers and fake, and belong to the
# network label with them.
include(${CMAKE_CURRENT_LIST_DIR}/../../network/links.cmake)
set(subsystem network)
