// Seams of the stand-in platform that the real platform does not have.
// Two groups: services one stand-in part gives another (the window layer
// gives the device layer its GL context), and hooks for tests only (a clock
// a test can drive, the pixels of the last presented frame). The game
// itself never includes this header.
#pragma once

#include <windows.h>
#include <d3d8.h>

#include <vector>

// --- Window layer services for the device layer ------------------------------
// An OpenGL 2.1 compatibility context on the window's drawable, with a depth
// buffer of at least 16 bits; null when the window is not live or the
// context cannot be made.
void* compatCreateGlContext(HWND window);
bool compatMakeGlContextCurrent(HWND window, void* context);
void compatDeleteGlContext(void* context);
void compatSwapGlWindow(HWND window);
// 1 waits for the display's refresh where the driver can; returns false
// where it cannot.
bool compatSetSwapInterval(int interval);
void* compatGetGlProcAddress(const char* name);

// --- Test hooks --------------------------------------------------------------
// Replaces the source of QueryPerformanceCounter; null restores the
// monotonic clock. The frequency stays what QueryPerformanceFrequency says.
void compatSetPerformanceCounterSource(LONGLONG (*source)());

// The pixels of the last frame the device presented, top row first, each
// 0xAARRGGBB (alpha always 0xFF), width * height of them. Present keeps a
// copy only while capture is on for that device (off by default, so the
// game pays nothing); without a captured frame this fails with
// D3DERR_NOTAVAILABLE.
void compatSetFrameCapture(IDirect3DDevice8* device, bool on);
HRESULT compatReadLastFrame(IDirect3DDevice8* device, std::vector<DWORD>& pixels, UINT& width, UINT& height);
