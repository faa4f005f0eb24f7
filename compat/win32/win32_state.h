// The window layer's own bookkeeping, shared by its source files: the class
// table, the live windows and the thread's message queue. One thread only.
#pragma once

#include <windows.h>

#include <time.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <cstdint>

struct SDL_Window;
struct SDL_SysWMmsg;

namespace win32 {

struct WindowClass {
    ATOM atom;
    std::string name;
    HINSTANCE instance;
    WNDCLASSA fields;
    int liveWindows;
};

struct Window {
    HWND handle;
    SDL_Window* sdl;
    std::uint32_t sdlId;
    WNDPROC proc;
    ATOM classAtom;
    DWORD style;
    int left;  // the outer frame's top left on the screen, as made
    int top;
    int clientWidth;  // the client area the program sees, whatever the scale
    int clientHeight;
    int drawableWidth;  // the client area on the screen: the above times the desktop's scale
    int drawableHeight;
    bool hasGl;  // made with a GL drawable
    bool needsPaint;
    bool destroying;
    unsigned long xWindow;  // its X id, 0 when not on X
    bool goneNoticed;       // its X window gone, and a close request posted for it
};

// Live windows by handle. Handles are never reused, so a stale one is
// simply not found.
std::map<HWND, std::unique_ptr<Window>>& windows();
Window* findWindow(HWND handle);
Window* findWindowBySdlId(std::uint32_t id);

// The monotonic clock's reading that many milliseconds from now (clock.cpp),
// for the waits that end at a deadline.
timespec deadlineAfter(DWORD milliseconds);

// Brings up SDL's video once, on a real display (video_start.cpp); false
// where there is none.
bool startVideo();
// True once SDL's video is up on a real display.
bool videoReady();

// A window had to be made without GL: the display has no GL driver
// (drawable.cpp).
void noteDisplayWithoutGl();

// The posted-message part of the queue; WM_QUIT and WM_PAINT are made
// when asked for, as the platform does.
std::deque<MSG>& postedMessages();
void dropMessagesFor(HWND handle);

// SIGINT, SIGTERM and SIGHUP become a close request for the oldest window,
// read by the next PeekMessageA once there is one. A second signal ends the
// process as usual. SIGPIPE and SIGXFSZ are ignored. Installed when the program starts.
void installSignalHandlers();
// True from such a signal until its close request is posted.
bool closeSignalPending();

// Why SDL's video found no display, for a line of its own: the display's
// name and the cause (no DISPLAY, its socket missing or refusing, no
// descriptor left, the server refusing and its reason), with the driver SDL
// fell back to or SDL's error where nothing better is known.
std::string whyNoDisplay(const char* sdlDriver, const char* sdlError);

// The descriptor of the X connection SDL's windows are on, or -1.
int xConnectionFd();

// The frame hints X window managers read (move, resize, minimise, maximise,
// close; title, border, menu and boxes), as the style asks for. Set before
// the window is first shown.
void setFrameHints(SDL_Window* window, DWORD style);

// Shows the icon on the window where it is the program's own (icons.cpp);
// the stock icon shows nothing.
void setClassIcon(SDL_Window* window, HICON icon);

// The exit code when the X server goes away under the program: a line on
// standard error, then the process ends at once.
constexpr int kDisplayLostExitCode = 6;

// Our X error and lost-connection handlers, process-wide; installed before
// SDL's video opens its display.
void installXErrorHandlers();

// The GL driver's load on a thread of its own, beside SDL's video set-up
// (driver_warmup.cpp): started before SDL's video, ended once the first window
// is made or has failed. Errors on the thread's own connection are no one's.
// Where asked, the thread then touches heap memory held for it, released
// once the window's GL context is made (or the window has failed).
void startGlWarmup(bool touchHeap);
void endGlWarmup();
void releaseWarmHeap();
bool isGlWarmupDisplay(const void* display);

// Whether SDL_VIDEODRIVER names this driver.
bool driverRequested(const char* driver);

// While one lives, X errors fail the step being taken instead of ending
// the process. One thread only.
class XErrorTrap {
public:
    XErrorTrap();
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;
    // True once an error came back, waiting first for every answer still due
    // on the window's connection (window may be null).
    bool failed(SDL_Window* window);
    // The first error's description.
    const char* text() const;

private:
    bool outerTrapped_;
};

// Another client may destroy our X window (xdotool windowclose does).
// watchXWindow keeps its id (0 when not on X), whose DestroyNotify and
// no-such-window errors, from any thread, mark it gone from then on;
// errors about it are no one's concern after that.
unsigned long watchXWindow(SDL_Window* window);
void noteXEvent(const SDL_SysWMmsg& message);
bool xWindowGone(unsigned long id);

// The desktop's scale as X desktops publish it to their clients, the
// resource Xft.dpi: 96 is 100 %. 96 where it is missing, is not a number or
// the window is not on X.
double desktopDpi(SDL_Window* window);

// A window that is not resizable keeps its size whoever asks: another
// client's resize (xdotool windowsize, a window manager) comes to us as a
// request, which is declined. Where another client holds that right
// already, xWindowReady still keeps the drawable from being used at the
// wrong size.
void keepXWindowSize(SDL_Window* window);

// One round trip: true when the X window is there at the given size, ready
// for GL to size its buffers from. A window gone is marked so; one of
// another size is asked back to its own.
bool xWindowReady(SDL_Window* window, unsigned long id, int width, int height);

}  // namespace win32
