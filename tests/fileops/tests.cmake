# The file-operation tests link the Qt-based library and run Qt without a display.
find_package(Qt5 REQUIRED COMPONENTS Core Xml Widgets)
target_link_libraries(${TEST_TARGET} PRIVATE fileops)
set_target_properties(${TEST_TARGET} PROPERTIES AUTOMOC ON)
set(fileops_env_file ${CMAKE_CURRENT_BINARY_DIR}/${TEST_TARGET}_env.cmake)
file(WRITE ${fileops_env_file} "
foreach(test IN LISTS ${TEST_TARGET}_TESTS)
  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT_MODIFICATION \"QT_QPA_PLATFORM=set:offscreen\")
endforeach()
")
cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${fileops_env_file})
# The localisation tests compile their translation files with Qt's release tool at run time.
find_program(BRIVEL_LRELEASE lrelease PATHS /usr/lib/qt5/bin REQUIRED)
target_compile_definitions(${TEST_TARGET} PRIVATE "BRIVEL_LRELEASE=\"${BRIVEL_LRELEASE}\"")
