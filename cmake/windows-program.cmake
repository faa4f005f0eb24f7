# The Windows program as it ships: its resources (the icon, the version
# information, the manifest) compiled by windres from dist/windows/, and the
# program stripped after each link, its debug information kept beside it as
# korvane3d.debug, which a debugger finds through the program's debug link.
enable_language(RC)

set(KORVANE_WINDOWS_DIST ${PROJECT_SOURCE_DIR}/dist/windows)
string(REPLACE "." "," KORVANE_VERSION_COMMAS "${KORVANE_VERSION_TEXT}.0")
configure_file(${KORVANE_WINDOWS_DIST}/korvane3d.manifest.in ${PROJECT_BINARY_DIR}/korvane3d.manifest @ONLY)
configure_file(${KORVANE_WINDOWS_DIST}/korvane3d.rc.in ${PROJECT_BINARY_DIR}/korvane3d.rc @ONLY)
target_sources(korvane3d PRIVATE ${PROJECT_BINARY_DIR}/korvane3d.rc)
set_source_files_properties(${PROJECT_BINARY_DIR}/korvane3d.rc PROPERTIES OBJECT_DEPENDS
  "${KORVANE_WINDOWS_DIST}/korvane3d.ico;${PROJECT_BINARY_DIR}/korvane3d.manifest;${PROJECT_SOURCE_DIR}/platform/Resources.h")

# The debug link names the file alone: a debugger looks for it beside the
# program, and checks its CRC.
add_custom_command(TARGET korvane3d POST_BUILD
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug korvane3d.exe korvane3d.debug
  COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=korvane3d.debug korvane3d.exe
  WORKING_DIRECTORY $<TARGET_FILE_DIR:korvane3d>
  COMMENT "Stripping korvane3d.exe, its debug information into korvane3d.debug"
  VERBATIM)

# For scripts/windows.sh, which names and stamps the installer with it.
set(KORVANE_RELEASE_VERSION ${KORVANE_VERSION_TEXT} CACHE INTERNAL "The version of the Windows release")
