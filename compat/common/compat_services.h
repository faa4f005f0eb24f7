// What one part of the stand-in gives another, and nothing the platform has:
// the window layer's GL drawable for the device layer, the SDL window behind
// a handle for the keyboard layer, and the moment the display opens. Only compat's own targets see this
// folder; the game cannot include it.
#pragma once

#include <windows.h>

struct SDL_Window;

// --- Window layer services for the device layer ------------------------------
// An OpenGL 2.1 compatibility context on the window's drawable, with a depth
// buffer of at least 16 bits; null when the window is not live or the
// context cannot be made.
void* compatCreateGlContext(HWND window);
bool compatMakeGlContextCurrent(HWND window, void* context);
void compatDeleteGlContext(void* context);
void compatSwapGlWindow(HWND window);
// 1 waits for the display's refresh where the driver can, 0 does not wait;
// returns false where the driver has no say.
bool compatSetSwapInterval(int interval);

// --- Window layer services for the keyboard layer ----------------------------
// The SDL window of a live window handle, or null.
SDL_Window* compatWin32SdlWindow(HWND window);

// --- Window layer services for any layer -------------------------------------
// Work to start once the display is open, just before the first window and
// its GL drawable are made (the longest step of start-up): what it starts on
// a thread of its own runs beside them. It runs on the main thread; what it
// starts there touches neither SDL nor GL. Registered from a static object;
// work registered after the display opened runs at once.
void compatWhenDisplayOpens(void (*work)());
