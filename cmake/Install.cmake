# What `cmake --install` puts on a machine: the program, the sweep recorder,
# the tool-folder command, and the desktop's entry, icons and metainfo.
include(GNUInstallDirs)

# The one home of the version text that `quillet --version` prints.
target_compile_definitions(quillet PRIVATE QUILLET_VERSION="${PROJECT_VERSION}")

# Programs that only quillet-tool-folder links into tool folders live apart
# from the user's PATH. The tool-folder command finds them at ../lib/quillet
# from itself, so an unpacked package works wherever it lies.
set(QUILLET_INSTALL_TOOLS_DIR lib/quillet)

install(TARGETS quillet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(tool IN ITEMS rec_imp quillet-synthroom)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${QUILLET_INSTALL_TOOLS_DIR})
  endif()
endforeach()
install(PROGRAMS scripts/make-tool-folder.sh DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME quillet-tool-folder)

# A GPL program travels with its licence text, where Debian looks for it.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillet RENAME copyright)

set(QUILLET_APP_ID org.quillet.Quillet)
install(FILES packaging/${QUILLET_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(packaging/${QUILLET_APP_ID}.metainfo.xml ${CMAKE_CURRENT_BINARY_DIR}/${QUILLET_APP_ID}.metainfo.xml
               @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${QUILLET_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN ITEMS 16 32 48 64 128 256)
  install(FILES packaging/icons/${size}x${size}/${QUILLET_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
