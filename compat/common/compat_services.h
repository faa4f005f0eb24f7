// What one part of the stand-in gives another, and nothing the platform has:
// the window layer's GL drawable for the device layer, the SDL window behind
// a handle for the keyboard layer, the moment the display opens, and the
// table of built-in DLLs. Only compat's own targets see this folder; the game
// cannot include it.
#pragma once

#include <windows.h>

struct SDL_Window;

// --- Window layer services for the device layer ------------------------------
// False once a window had to be made without GL: the display has no GL
// driver, and Direct3D cannot start.
bool compatDisplayHasGl();
// The size of the window's GL drawable, fixed when the window was made: its
// client area times the desktop's scale. The device stretches its back
// buffer to it at each present. False for a window without one.
bool compatGlDrawableSize(HWND window, int* width, int* height);
// One round trip to the display: true while the drawable is there at that
// size. GL sizes the drawable's buffers from the window when a frame begins
// after a present, so the device asks first: a window another client
// destroyed or resized is not drawn into.
bool compatGlDrawableReady(HWND window);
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
// The display's events brought in, once a pass: by the message queue's
// pump, or here where nothing has pumped since this reader's last call
// (`seen` is the reader's own count, 0 at first).
void compatPumpEventsOnce(unsigned long long& seen);

// --- Window layer services for any layer -------------------------------------
// Work to start once the display is open, just before the first window and
// its GL drawable are made (the longest step of start-up): what it starts on
// a thread of its own runs beside them. It runs on the main thread; what it
// starts there touches neither SDL nor GL. Registered from a static object;
// work registered after the display opened runs at once.
void compatWhenDisplayOpens(void (*work)());

// --- Built-in DLLs ---------------------------------------------------------------
// A stand-in DLL: the file names it answers to (null-ended), its exports by
// name, what its first load does and what its last FreeLibrary undoes. Registered from a static object
// of the DLL's own (its library is linked whole, so the object is kept);
// LoadLibraryA finds it from then on.
struct CompatModule {
    const char* const* fileNames;
    FARPROC (*find)(const char* procName);
    void (*load)();
    void (*unload)();
};
void compatRegisterModule(const CompatModule& module);
