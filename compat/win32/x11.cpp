// What the window layer says to X itself, past SDL: the frame hints window
// managers read, X errors, a lost X connection and our windows destroyed by
// another client.
//
// Xlib's own handlers end the process with exit code 1 from wherever the
// error is read, so a broken GL driver would skip the program's fatal path
// and a server that goes away would end it without a word of ours. Errors
// read while a window or its GL context is being made fail that step
// instead; errors that say one of our windows no longer exists mark it gone;
// other ones are Xlib's as before.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame_metrics.h"
#include "printable_name.h"
#include "win32_state.h"

namespace win32 {

namespace {

XErrorHandler g_previousErrorHandler = nullptr;
int g_trapDepth = 0;
bool g_trapped = false;
char g_trappedText[256] = "";

// Our windows' X ids, and whether X has said each is gone. Errors are read
// on whichever thread talks to the server (the GL driver's, too), so this
// is a fixed table of atomics. Ids are not reused, so a slot is never freed.
struct WatchedWindow {
    std::atomic<unsigned long> id{0};
    std::atomic<bool> gone{false};
};
WatchedWindow g_watched[64];
std::atomic<int> g_glxErrorBase{-1};

WatchedWindow* watched(unsigned long id)
{
    if (id == 0)
        return nullptr;
    for (WatchedWindow& w : g_watched)
        if (w.id.load() == id)
            return &w;
    return nullptr;
}

// The errors a request on a window that no longer exists gets: the core
// ones and GLX's, all naming the window.
bool saysNoSuchWindow(const XErrorEvent& error)
{
    if (error.error_code == BadWindow || error.error_code == BadDrawable)
        return true;
    const int glx = g_glxErrorBase.load();
    enum { kGlxBadDrawable = 2, kGlxBadCurrentWindow = 5, kGlxBadCurrentDrawable = 11, kGlxBadWindow = 12 };
    if (glx < 0)
        return false;
    const int code = error.error_code - glx;
    return code == kGlxBadDrawable || code == kGlxBadCurrentWindow || code == kGlxBadCurrentDrawable ||
           code == kGlxBadWindow;
}

int onXError(Display* display, XErrorEvent* error)
{
    if (isGlWarmupDisplay(display))
        return 0;
    // Requests already on their way when a window went, and those that
    // reach it until the program has let it go, fail; none of that is an
    // error of the program's.
    if (WatchedWindow* window = watched(error->resourceid)) {
        if (window->gone.load() || saysNoSuchWindow(*error)) {
            window->gone.store(true);
            return 0;
        }
    }
    if (g_trapDepth == 0)
        return g_previousErrorHandler ? g_previousErrorHandler(display, error) : 0;
    if (!g_trapped) {
        char text[160] = "";
        XGetErrorText(display, error->error_code, text, sizeof(text));
        std::snprintf(g_trappedText, sizeof(g_trappedText), "%s (request %u.%u)", text, error->request_code,
                      error->minor_code);
        g_trapped = true;
    }
    return 0;
}

void writeAll(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Nothing more can be said to the server: no window can be destroyed and
// exit-time handlers could wait on it, so the process ends here.
int onXConnectionLost(Display* display)
{
    writeAll("win32: the connection to the X server ");
    writeAll(display && DisplayString(display) ? compat::printableName(compat::shortenedName(DisplayString(display))).c_str() : "");
    writeAll(" was lost; ending\n");
    _exit(kDisplayLostExitCode);
}

}  // namespace

void installXErrorHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    g_previousErrorHandler = XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXConnectionLost);
}

XErrorTrap::XErrorTrap() : outerTrapped_(g_trapped)
{
    ++g_trapDepth;
    g_trapped = false;
}

XErrorTrap::~XErrorTrap()
{
    --g_trapDepth;
    g_trapped = g_trapped || outerTrapped_;
}

bool XErrorTrap::failed(SDL_Window* window)
{
    // Errors come back from the server later than the requests that caused
    // them: a round trip collects every one still on its way.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
        XSync(info.info.x11.display, False);
    return g_trapped;
}

const char* XErrorTrap::text() const { return g_trappedText; }

unsigned long watchXWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    const unsigned long id = info.info.x11.window;
    if (g_glxErrorBase.load() < 0) {
        int opcode = 0, event = 0, error = 0;
        if (XQueryExtension(info.info.x11.display, "GLX", &opcode, &event, &error))
            g_glxErrorBase.store(error);
    }
    for (WatchedWindow& w : g_watched) {
        unsigned long free = 0;
        if (w.id.compare_exchange_strong(free, id))
            break;
    }
    // DestroyNotify comes to SDL as a window-manager event, and only when
    // those are asked for.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return id;
}

void noteXEvent(const SDL_SysWMmsg& message)
{
    if (message.subsystem != SDL_SYSWM_X11 || message.msg.x11.event.type != DestroyNotify)
        return;
    if (WatchedWindow* window = watched(message.msg.x11.event.xdestroywindow.window))
        window->gone.store(true);
}

bool xWindowGone(unsigned long id)
{
    const WatchedWindow* window = watched(id);
    return window && window->gone.load();
}

namespace {

Display* xDisplayOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    return info.info.x11.display;
}

}  // namespace

double desktopDpi(SDL_Window* window)
{
    constexpr double kUnscaled = 96.0;
    Display* display = xDisplayOf(window);
    // The resources as the server held them when the display was opened.
    const char* resources = display ? XResourceManagerString(display) : nullptr;
    if (!resources)
        return kUnscaled;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (!database)
        return kUnscaled;
    double dpi = kUnscaled;
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        char* end = nullptr;
        const double read = std::strtod(value.addr, &end);
        if (end != value.addr && std::isfinite(read))
            dpi = read;
    }
    XrmDestroyDatabase(database);
    return dpi;
}

void keepXWindowSize(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes))
        return;
    // One client at a time may hold it: where another does, the server
    // refuses, and that error is no failure of the window's.
    XErrorTrap trap;
    XSelectInput(display, info.info.x11.window, attributes.your_event_mask | ResizeRedirectMask);
    trap.failed(window);
}

bool xWindowReady(SDL_Window* window, unsigned long id, int width, int height)
{
    if (xWindowGone(id))
        return false;
    Display* display = xDisplayOf(window);
    if (!display)
        return true;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    // A window gone by now answers with an error, which marks it gone.
    if (!XGetGeometry(display, id, &root, &x, &y, &w, &h, &border, &depth) || xWindowGone(id))
        return false;
    if (static_cast<int>(w) == width && static_cast<int>(h) == height)
        return true;
    XResizeWindow(display, id, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display);
    return false;
}

void setFrameHints(SDL_Window* window, DWORD style)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    const frame_metrics::FrameControls controls = frame_metrics::controlsFor(style);
    // The layout window managers read: flags, functions, decorations,
    // input mode, status.
    enum : unsigned long { kFunctions = 1, kDecorations = 2 };
    enum : unsigned long { kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32 };
    enum : unsigned long {
        kDecorBorder = 2,
        kDecorResizeHandle = 4,
        kDecorTitle = 8,
        kDecorMenu = 16,
        kDecorMinimize = 32,
        kDecorMaximize = 64
    };
    unsigned long functions = 0, decorations = 0;
    if (controls.caption) {
        functions |= kFuncMove;
        decorations |= kDecorTitle;
    }
    if (controls.border)
        decorations |= kDecorBorder;
    if (controls.sizingBorder) {
        functions |= kFuncResize;
        decorations |= kDecorResizeHandle;
    }
    if (controls.systemMenu)
        decorations |= kDecorMenu;
    if (controls.closeBox)
        functions |= kFuncClose;
    if (controls.minimizeBox) {
        functions |= kFuncMinimize;
        decorations |= kDecorMinimize;
    }
    if (controls.maximizeBox) {
        functions |= kFuncMaximize;
        decorations |= kDecorMaximize;
    }
    long hints[5] = {static_cast<long>(kFunctions | kDecorations), static_cast<long>(functions),
                     static_cast<long>(decorations), 0, 0};
    Display* display = info.info.x11.display;
    const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, info.info.x11.window, atom, atom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
    XFlush(display);
}

int xConnectionFd()
{
    for (auto& [handle, window] : windows()) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (window->sdl && SDL_GetWindowWMInfo(window->sdl, &info) && info.subsystem == SDL_SYSWM_X11)
            return ConnectionNumber(info.info.x11.display);
    }
    return -1;
}

}  // namespace win32
