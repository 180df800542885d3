# The debug-settings tests read, and one writes, the settings file named after this test program
# in the machine-wide debug folder: a resource lock keeps them from running at the same time. The
# discovered test names exist only when CTest reads the discovery file, so the property is set by
# a file read after it.
set(prefs_lock_file ${CMAKE_CURRENT_BINARY_DIR}/${TEST_TARGET}_locks.cmake)
file(WRITE ${prefs_lock_file} "
foreach(test IN LISTS ${TEST_TARGET}_TESTS)
  if(test MATCHES \"^GDebugSettingsTest\\\\.\")
    set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK brivel_debug_settings_file)
  endif()
endforeach()
")
cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${prefs_lock_file})
