# Builds the tool's translations into the bundle: for each language code (the .ts files' suffix)
# Contents/Resources/Translations/<code>/Strings holds our .qm files and qt_<lang>.qm, Qt's own
# texts made from Debian's qtbase catalogue.
find_program(LRELEASE_EXECUTABLE NAMES lrelease lrelease-qt5 REQUIRED)
find_program(LCONVERT_EXECUTABLE NAMES lconvert lconvert-qt5 REQUIRED)
get_target_property(qmake_executable Qt5::qmake IMPORTED_LOCATION)
execute_process(COMMAND ${qmake_executable} -query QT_INSTALL_TRANSLATIONS
                OUTPUT_VARIABLE qt_translations_dir OUTPUT_STRIP_TRAILING_WHITESPACE)

set(bundle_translations ${CMAKE_BINARY_DIR}/BrivelDataRootMove.app/Contents/Resources/Translations)
file(GLOB ts_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.ts)
set(qm_files "")
set(language_codes "")
foreach(ts ${ts_files})
  get_filename_component(base ${ts} NAME_WE)
  string(REGEX MATCH "[^_]+$" code ${base})
  set(qm ${bundle_translations}/${code}/Strings/${base}.qm)
  add_custom_command(OUTPUT ${qm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle_translations}/${code}/Strings
    COMMAND ${LRELEASE_EXECUTABLE} -silent ${ts} -qm ${qm}
    DEPENDS ${ts})
  list(APPEND qm_files ${qm})
  list(APPEND language_codes ${code})
endforeach()
list(REMOVE_DUPLICATES language_codes)
foreach(code ${language_codes})
  # "deDE" -> Qt's "de".
  string(SUBSTRING ${code} 0 2 qt_language)
  set(qt_source ${qt_translations_dir}/qtbase_${qt_language}.qm)
  # Without them Qt's own buttons stay English in every language.
  if(NOT EXISTS ${qt_source})
    message(FATAL_ERROR "Qt's own translations are missing (${qt_source}): install qttranslations5-l10n")
  endif()
  set(qm ${bundle_translations}/${code}/Strings/qt_${qt_language}.qm)
  add_custom_command(OUTPUT ${qm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle_translations}/${code}/Strings
    COMMAND ${LCONVERT_EXECUTABLE} -i ${qt_source} -o ${qm}
    DEPENDS ${qt_source})
  list(APPEND qm_files ${qm})
endforeach()
add_custom_target(datarootmove_translations ALL DEPENDS ${qm_files})
