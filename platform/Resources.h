// Numbers of the Windows program's resources (dist/windows/korvane3d.rc.in),
// for the code that loads them. Plain defines: the resource compiler reads
// this file too.
#ifndef KORVANE_PLATFORM_RESOURCES_H
#define KORVANE_PLATFORM_RESOURCES_H

// The program's icon: the lowest number, so it is also the one the shell
// shows for the program file.
#define KORVANE_ICON_RESOURCE 1

#endif
