// What the window layer shares with the keyboard layer inside the stand-in:
// the SDL window behind a handle. Not part of the platform's API.
#pragma once

#include <windows.h>

struct SDL_Window;

// The SDL window of a live window handle, or null.
SDL_Window* compatWin32SdlWindow(HWND window);
