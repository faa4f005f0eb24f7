// The window's GL drawable as the device layer uses it: its size, whether
// it is there at that size, its context, its swaps. Where the display has
// no GL, windows are made without one and Direct3D does not start.
#include <windows.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "compat_services.h"
#include "win32_state.h"

namespace win32 {

namespace {

bool g_displayHasGl = true;

}  // namespace

void noteDisplayWithoutGl() { g_displayHasGl = false; }

}  // namespace win32

using namespace win32;

namespace {

// Where GL is about to size its buffers from the window's drawable.
bool drawableReady(const Window& window)
{
    return window.hasGl && xWindowReady(window.sdl, window.xWindow, window.drawableWidth, window.drawableHeight);
}

}  // namespace

bool compatDisplayHasGl() { return g_displayHasGl; }

bool compatGlDrawableSize(HWND handle, int* width, int* height)
{
    Window* window = findWindow(handle);
    if (!window || !window->hasGl || !width || !height)
        return false;
    *width = window->drawableWidth;
    *height = window->drawableHeight;
    return true;
}

bool compatGlDrawableReady(HWND handle)
{
    Window* window = findWindow(handle);
    return window && drawableReady(*window);
}

void* compatCreateGlContext(HWND handle)
{
    Window* window = findWindow(handle);
    // Making the context makes it current on the drawable.
    if (!window || !drawableReady(*window))
        return nullptr;
    XErrorTrap trap;
    SDL_GLContext context = SDL_GL_CreateContext(window->sdl);
    // The context has taken its own memory; what it has not is the next
    // loads' to take.
    releaseWarmHeap();
    if (trap.failed(window->sdl)) {
        std::fprintf(stderr, "win32: no GL context: X error: %s\n", trap.text());
        if (context) {
            SDL_GL_MakeCurrent(window->sdl, nullptr);
            SDL_GL_DeleteContext(context);
        }
        return nullptr;
    }
    if (!context) {
        std::fprintf(stderr, "win32: no GL context: %s\n", SDL_GetError());
        return nullptr;
    }
    // The depth buffer's size is the context's first GL query: where the
    // driver ran out of memory making the context, this is where it says so.
    int depth = 0;
    const bool read = SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth) == 0;
    if (!read || depth < 16) {
        if (read)
            std::fprintf(stderr, "win32: GL context has a %d-bit depth buffer, 16 needed\n", depth);
        else if (std::strcmp(SDL_GetError(), "OpenGL error: 00000505") == 0)  // GL_OUT_OF_MEMORY
            std::fprintf(stderr, "win32: no GL context: the GL driver ran out of memory\n");
        else
            std::fprintf(stderr, "win32: no GL context: its depth buffer cannot be read: %s\n", SDL_GetError());
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    return context;
}

bool compatMakeGlContextCurrent(HWND handle, void* context)
{
    if (!context)
        return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    Window* window = findWindow(handle);
    if (!window || !drawableReady(*window))
        return false;
    XErrorTrap trap;
    const bool made = SDL_GL_MakeCurrent(window->sdl, static_cast<SDL_GLContext>(context)) == 0;
    if (trap.failed(window->sdl)) {
        std::fprintf(stderr, "win32: GL context not made current: X error: %s\n", trap.text());
        return false;
    }
    return made;
}

void compatDeleteGlContext(void* context)
{
    if (context)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

void compatSwapGlWindow(HWND handle)
{
    if (Window* window = findWindow(handle); window && window->hasGl && !xWindowGone(window->xWindow))
        SDL_GL_SwapWindow(window->sdl);
}

bool compatSetSwapInterval(int interval) { return videoReady() && SDL_GL_SetSwapInterval(interval) == 0; }
