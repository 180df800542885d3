# The network tests of this room link what every network test links.
include(${CMAKE_CURRENT_LIST_DIR}/../links.cmake)
# The listing caps' tests take the longest of the network tests.
set(TEST_COST 20)
