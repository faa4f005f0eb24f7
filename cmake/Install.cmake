# `cmake --install`: the program and its Data/ in one folder under lib/,
# a launcher in bin/ that starts the program in that folder (it reads Data/
# from its working directory), and a desktop entry that runs the launcher.
include(GNUInstallDirs)

set(KORVANE_INSTALL_GAMEDIR ${CMAKE_INSTALL_LIBDIR}/korvane3d)

install(TARGETS korvane3d RUNTIME DESTINATION ${KORVANE_INSTALL_GAMEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Data DESTINATION ${KORVANE_INSTALL_GAMEDIR})

# The launcher finds the game folder from its own place, so the installed
# tree can be moved or installed under any prefix or DESTDIR.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/korvane3d-launcher
"#!/bin/sh
# Starts Korvane 3D in its own folder, where it finds Data/.
here=$(dirname \"$(readlink -f \"$0\")\")
cd \"$here/../${KORVANE_INSTALL_GAMEDIR}\" || exit 1
exec ./korvane3d \"$@\"
")
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/korvane3d-launcher
        DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME korvane3d)

# The entry names the launcher by its full path, known only at install time.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  file(WRITE \"${CMAKE_CURRENT_BINARY_DIR}/korvane3d.desktop\"
\"[Desktop Entry]
Type=Application
Name=Korvane 3D
Comment=A small 3D arcade shooter
Exec=\${prefix}/${CMAKE_INSTALL_BINDIR}/korvane3d
Terminal=false
Categories=Game;ArcadeGame;
\")
  file(INSTALL \"${CMAKE_CURRENT_BINARY_DIR}/korvane3d.desktop\"
       DESTINATION \"\${prefix}/${CMAKE_INSTALL_DATADIR}/applications\")
")
