# cmake --install into a fresh prefix puts every file where a desktop looks
# for it, and the installed programs find their catalogs there.
# Usage: cmake -DBUILD=<build tree> -DPREFIX=<empty folder> -P InstallLayout.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f
    bin/lorvane
    bin/lorvane-cli
    share/applications/lorvane.desktop
    share/icons/hicolor/scalable/apps/lorvane.svg
    share/lorvane/locale/de/LC_MESSAGES/default.mo
    share/lorvane/locale/de/LC_MESSAGES/dialogs.mo
    share/lorvane/locale/de/LC_MESSAGES/units.mo
    share/lorvane/locale/de/LC_MESSAGES/graphics.mo)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# The installed command line speaks German from the installed catalogs.
get_filename_component(source ${CMAKE_CURRENT_LIST_DIR}/../data/e2e/damaged-text.png ABSOLUTE)
execute_process(COMMAND ${PREFIX}/bin/lorvane-cli --quiet --lang de ${source} ${PREFIX}/eps
                ERROR_VARIABLE err OUTPUT_QUIET)
if(NOT err MATCHES "^Fehler beim Konvertieren: ")
  message(FATAL_ERROR "installed lorvane-cli without its catalogs: ${err}")
endif()
file(REMOVE_RECURSE ${PREFIX})
