// Window classes and windows on SDL2: one SDL window with an OpenGL drawable
// per created window, sized to the client area the platform's frame leaves
// times the desktop's scale. No child windows, no resizing, no moving after
// creation; no WM_CREATE.
#include <windows.h>

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compat_services.h"
#include "frame_metrics.h"
#include "win32_state.h"

namespace win32 {

namespace {

std::vector<WindowClass>& classes()
{
    static std::vector<WindowClass> table;
    return table;
}

ATOM g_nextAtom = 0xC000;
std::uintptr_t g_nextHandle = 0x1000;

bool isAtom(LPCSTR name) { return reinterpret_cast<std::uintptr_t>(name) < 0x10000; }

bool sameName(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Class lookup by name or atom. Classes are the module's own: the same name
// may be registered once per instance.
WindowClass* findClass(LPCSTR name, HINSTANCE instance, bool anyInstance)
{
    if (!name)
        return nullptr;
    for (WindowClass& c : classes()) {
        if (!anyInstance && c.instance != instance)
            continue;
        if (isAtom(name) ? c.atom == static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name))
                         : sameName(c.name, name))
            return &c;
    }
    return nullptr;
}

WindowClass* findClassByAtom(ATOM atom)
{
    for (WindowClass& c : classes())
        if (c.atom == atom)
            return &c;
    return nullptr;
}

// With the drawable's format fixed when the window is made. A broken GL
// driver shows up as an X error while SDL sets up GL for the window: null
// then, as where the display has no GL at all.
SDL_Window* createGlWindow(const char* title, int x, int y, int width, int height, Uint32 flags)
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    XErrorTrap trap;
    flags |= SDL_WINDOW_OPENGL;
    SDL_Window* sdl = SDL_CreateWindow(title, x, y, width, height, flags);
    if (!sdl) {
        // 16 bits of depth is what the device layer needs at the least.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        sdl = SDL_CreateWindow(title, x, y, width, height, flags);
    }
    if (trap.failed(sdl)) {
        std::fprintf(stderr, "win32: no GL for the display: X error: %s\n", trap.text());
        if (sdl)
            SDL_DestroyWindow(sdl);
        return nullptr;
    }
    if (!sdl)
        std::fprintf(stderr, "win32: no GL for the display: %s\n", SDL_GetError());
    return sdl;
}

struct Scaled {
    int width, height;
};

// A program that does not say it is aware of the desktop's scale is
// enlarged by the platform: its client area times the scale, its frames
// stretched to it. Halves round up, as the platform's own scaling
// arithmetic does (1.5 x 575 is 863). Never below 100 % and at most 500 %,
// the platform's largest scale. Under Wayland the compositor scales a
// window SDL made without high-DPI itself, so nothing is done here.
Scaled scaledForDesktop(SDL_Window* sdl, int width, int height)
{
    const double dpi = std::clamp(desktopDpi(sdl), 96.0, 480.0);
    const auto scale = [dpi](int n) { return static_cast<int>(std::floor(n * dpi / 96.0 + 0.5)); };
    return {scale(width), scale(height)};
}

}  // namespace

std::map<HWND, std::unique_ptr<Window>>& windows()
{
    static std::map<HWND, std::unique_ptr<Window>> table;
    return table;
}

Window* findWindow(HWND handle)
{
    auto it = windows().find(handle);
    return it == windows().end() ? nullptr : it->second.get();
}

Window* findWindowBySdlId(std::uint32_t id)
{
    for (auto& [handle, window] : windows())
        if (window->sdlId == id)
            return window.get();
    return nullptr;
}

}  // namespace win32

using namespace win32;


SDL_Window* compatWin32SdlWindow(HWND handle)
{
    Window* window = findWindow(handle);
    return window ? window->sdl : nullptr;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* windowClass)
{
    // A class without a procedure registers, as on the platform; no window
    // of it can be made.
    if (!windowClass || !windowClass->lpszClassName ||
        isAtom(windowClass->lpszClassName) || windowClass->lpszClassName[0] == '\0')
        return 0;
    if (findClass(windowClass->lpszClassName, windowClass->hInstance, false))
        return 0;
    WindowClass entry{g_nextAtom++, windowClass->lpszClassName, windowClass->hInstance, *windowClass, 0};
    // The stored copy must not point into the caller's memory.
    entry.fields.lpszClassName = nullptr;
    entry.fields.lpszMenuName = nullptr;
    classes().push_back(entry);
    return entry.atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance)
{
    WindowClass* c = findClass(className, instance, false);
    // A class with windows still open stays, as on the platform.
    if (!c || c->liveWindows > 0)
        return FALSE;
    auto& table = classes();
    table.erase(table.begin() + (c - table.data()));
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU, HINSTANCE instance, LPVOID)
{
    WindowClass* c = findClass(className, instance, false);
    if (!c)
        c = findClass(className, instance, true);
    if (!c || !c->fields.lpfnWndProc)
        return nullptr;
    if ((style & WS_CHILD) || parent)
        return nullptr;  // only top-level windows here
    if (!startVideo())
        return nullptr;

    const frame_metrics::Frame frame = frame_metrics::frameFor(style);
    const int clientWidth = std::max(1, width - frame.left - frame.right);
    const int clientHeight = std::max(1, height - frame.top - frame.bottom);

    Uint32 flags = SDL_WINDOW_HIDDEN;
    if ((style & WS_POPUP) && !(style & (WS_CAPTION | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)))
        flags |= SDL_WINDOW_BORDERLESS;
    const char* title = windowName ? windowName : "";
    SDL_Window* sdl = createGlWindow(title, x, y, clientWidth, clientHeight, flags);
    // SDL's display holds the driver now, or the window has failed.
    endGlWarmup();
    const bool hasGl = sdl != nullptr;
    // The window is the platform's and can be made where GL cannot: the
    // device's start is what fails then.
    if (!sdl)
        sdl = SDL_CreateWindow(title, x, y, clientWidth, clientHeight, flags);
    if (!sdl) {
        std::fprintf(stderr, "win32: CreateWindowExA: %s\n", SDL_GetError());
        releaseWarmHeap();
        return nullptr;
    }
    if (!hasGl) {
        noteDisplayWithoutGl();
        releaseWarmHeap();
    }
    const unsigned long xWindow = watchXWindow(sdl);
    const Scaled drawable = scaledForDesktop(sdl, clientWidth, clientHeight);
    if (drawable.width != clientWidth || drawable.height != clientHeight)
        SDL_SetWindowSize(sdl, drawable.width, drawable.height);
    // Fixed at the size the desktop's scale gives, for the window manager
    // and for every other client.
    SDL_SetWindowResizable(sdl, SDL_FALSE);
    keepXWindowSize(sdl);
    setFrameHints(sdl, style);
    setClassIcon(sdl, c->fields.hIcon);

    HWND handle = reinterpret_cast<HWND>(g_nextHandle);
    g_nextHandle += 0x10;
    auto window = std::make_unique<Window>(Window{handle, sdl, SDL_GetWindowID(sdl), c->fields.lpfnWndProc, c->atom,
                                                  style, x, y, clientWidth, clientHeight, drawable.width,
                                                  drawable.height, hasGl, false, false, xWindow, false});
    windows().emplace(handle, std::move(window));
    ++c->liveWindows;
    if (style & WS_VISIBLE)
        ShowWindow(handle, SW_SHOW);
    return handle;
}

BOOL WINAPI ShowWindow(HWND handle, int command)
{
    Window* window = findWindow(handle);
    if (!window)
        return FALSE;
    const bool wasVisible = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) != 0;
    if (command == SW_HIDE) {
        SDL_HideWindow(window->sdl);
    } else {
        SDL_ShowWindow(window->sdl);
        SDL_RaiseWindow(window->sdl);
        // Newly shown means nothing valid on screen yet.
        if (!wasVisible)
            window->needsPaint = true;
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND handle)
{
    Window* window = findWindow(handle);
    if (!window)
        return FALSE;
    // The platform sends WM_PAINT straight away when anything is invalid.
    if (window->needsPaint)
        SendMessageA(handle, WM_PAINT, 0, 0);
    return TRUE;
}

HWND WINAPI SetFocus(HWND handle)
{
    SDL_Window* focused = videoReady() ? SDL_GetKeyboardFocus() : nullptr;
    HWND previous = nullptr;
    for (auto& [h, w] : windows())
        if (w->sdl == focused)
            previous = h;
    Window* window = findWindow(handle);
    if (!window)
        return previous;
    if (SDL_SetWindowInputFocus(window->sdl) == 0) {
        // The platform's SetFocus is done when it returns; the X server's
        // answer comes as an event, so wait for it a little.
        const Uint32 start = SDL_GetTicks();
        while (SDL_GetKeyboardFocus() != window->sdl && SDL_GetTicks() - start < 1000) {
            SDL_PumpEvents();
            if (SDL_GetKeyboardFocus() != window->sdl)
                SDL_Delay(2);
        }
    }
    return previous;
}

BOOL WINAPI DestroyWindow(HWND handle)
{
    Window* window = findWindow(handle);
    if (!window || window->destroying)
        return FALSE;
    window->destroying = true;
    // Off the screen first, then WM_DESTROY, as the platform does. A window
    // another client destroyed is off the screen already, and asking SDL to
    // hide it would wait for an unmapping that never comes.
    const bool gone = xWindowGone(window->xWindow);
    if (!gone)
        SDL_HideWindow(window->sdl);
    SendMessageA(handle, WM_DESTROY, 0, 0);

    window = findWindow(handle);
    if (window) {
        // SDL hides a window it destroys unless it has seen it unmapped;
        // the unmapping came before the window went, so it is queued.
        if (gone)
            SDL_PumpEvents();
        SDL_DestroyWindow(window->sdl);
        if (WindowClass* c = findClassByAtom(window->classAtom))
            --c->liveWindows;
        windows().erase(handle);
    }
    dropMessagesFor(handle);
    return TRUE;
}

// Still a window while it handles its WM_DESTROY.
BOOL WINAPI IsWindow(HWND handle) { return findWindow(handle) ? TRUE : FALSE; }

BOOL WINAPI GetClientRect(HWND handle, LPRECT rect)
{
    Window* window = findWindow(handle);
    if (!window || !rect)
        return FALSE;
    // The size it was made at, as the program sees it: neither the
    // desktop's scale nor another client changes it.
    *rect = RECT{0, 0, window->clientWidth, window->clientHeight};
    return TRUE;
}

// The client area lies inside the frame the style gives, the frame where the
// window was made (it has no call that moves it).
BOOL WINAPI ClientToScreen(HWND handle, LPPOINT point)
{
    Window* window = findWindow(handle);
    if (!window || !point)
        return FALSE;
    const frame_metrics::Frame frame = frame_metrics::frameFor(window->style);
    point->x += window->left + frame.left;
    point->y += window->top + frame.top;
    return TRUE;
}

LRESULT WINAPI SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* window = findWindow(handle);
    if (!window || !window->proc)
        return 0;
    return window->proc(handle, message, wParam, lParam);
}

HDC WINAPI BeginPaint(HWND handle, LPPAINTSTRUCT paint)
{
    Window* window = findWindow(handle);
    if (!window || !paint)
        return nullptr;
    std::memset(paint, 0, sizeof(*paint));
    // One device context per window (CS_OWNDC or not, nothing draws with it).
    paint->hdc = reinterpret_cast<HDC>(handle);
    paint->rcPaint = RECT{0, 0, window->clientWidth, window->clientHeight};
    window->needsPaint = false;
    return paint->hdc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }
