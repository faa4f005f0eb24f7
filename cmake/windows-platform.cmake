# The Windows build's platform targets, under the same names the stand-in's
# targets have on Linux: the platform's own headers (MinGW-w64) and DLLs.
# Only the utility library (compat/d3dx8) is ours; its headers are the ones
# in compat/include, copied apart so that the platform's windows.h, d3d8.h and
# dinput.h are the ones found.

set(KORVANE_D3DX8_INCLUDE ${PROJECT_BINARY_DIR}/d3dx8-include)
file(GLOB _d3dx8_headers ${PROJECT_SOURCE_DIR}/compat/include/d3dx8*.h)
foreach(_h ${_d3dx8_headers})
  get_filename_component(_name ${_h} NAME)
  configure_file(${_h} ${KORVANE_D3DX8_INCLUDE}/${_name} COPYONLY)
endforeach()
add_library(compat_headers INTERFACE)
target_include_directories(compat_headers SYSTEM INTERFACE ${KORVANE_D3DX8_INCLUDE})
target_compile_definitions(compat_headers INTERFACE NOMINMAX)

# compat_d3d8 is compat/windows: d3d8.dll loaded at the first Direct3DCreate8.
add_library(compat_win32 INTERFACE)
target_link_libraries(compat_win32 INTERFACE compat_headers user32 gdi32 winmm)
add_library(compat_dinput8 INTERFACE)
target_link_libraries(compat_dinput8 INTERFACE compat_headers dinput8 dxguid compat_win32)
# The program's entry is the platform's own WinMain start-up.
add_library(compat_entry INTERFACE)

# Third-party libraries cross-built from Debian's source packages
# (scripts/windows.sh puts them in KORVANE_WINDOWS_DEPS), zlib from MinGW-w64,
# all static. Found from inside compat/, so made visible to the whole build.
set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)
set(ZLIB_USE_STATIC_LIBS ON)
find_library(_zlib_static NAMES libz.a REQUIRED)
set(ZLIB_LIBRARY ${_zlib_static})
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(Freetype REQUIRED)
# The static FreeType reads compressed fonts through zlib: it must come after.
set_property(TARGET Freetype::Freetype APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
find_package(meshoptimizer REQUIRED)
find_library(_turbojpeg_static NAMES libturbojpeg.a REQUIRED)
add_library(PkgConfig::TURBOJPEG STATIC IMPORTED GLOBAL)
set_target_properties(PkgConfig::TURBOJPEG PROPERTIES IMPORTED_LOCATION ${_turbojpeg_static})
