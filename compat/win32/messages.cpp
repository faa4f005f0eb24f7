// The thread's message queue: SDL events turned into window messages, posted
// messages, WM_QUIT and WM_PAINT made on demand, dispatch to the window
// procedure and the platform's default handling. No keyboard messages.
#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <poll.h>
#include <pthread.h>
#include <time.h>

#include <csignal>
#include <cstdint>

#include "win32_state.h"

namespace win32 {

namespace {

volatile std::sig_atomic_t g_closeSignalled = 0;
bool g_quitPosted = false;
int g_quitCode = 0;
// Messages posted so far, and as many as there were when the queue was
// last looked at: the difference is the input MsgWaitForMultipleObjects
// calls new.
std::uint64_t g_postedCount = 0;
std::uint64_t g_seenCount = 0;

extern "C" void onTerminationSignal(int) { g_closeSignalled = 1; }

bool matches(const MSG& msg, HWND filter, UINT first, UINT last)
{
    if (filter == reinterpret_cast<HWND>(-1)) {
        if (msg.hwnd)
            return false;
    } else if (filter && msg.hwnd != filter) {
        return false;
    }
    if (first == 0 && last == 0)
        return true;
    return msg.message >= first && msg.message <= last;
}

MSG makeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = SDL_GetTicks();
    return msg;
}

void post(const MSG& msg)
{
    postedMessages().push_back(msg);
    ++g_postedCount;
}

void translateEvent(const SDL_Event& event)
{
    if (event.type == SDL_SYSWMEVENT && event.syswm.msg)
        noteXEvent(*event.syswm.msg);
    if (event.type != SDL_WINDOWEVENT)
        return;  // SDL_QUIT is ignored: close requests come per window
    Window* window = findWindowBySdlId(event.window.windowID);
    if (!window || window->destroying)
        return;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
        post(makeMessage(window->handle, WM_CLOSE, 0, 0));
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        window->needsPaint = true;
        break;
    default:
        break;
    }
}

// How many times the display's events have been brought in.
unsigned long long g_pumps = 0;

// The one place SDL is pumped; its events become messages at once.
void pumpSdlEvents()
{
    if (!videoReady())
        return;
    // One pump a call; SDL_PollEvent would pump again for every event.
    SDL_PumpEvents();
    ++g_pumps;
    SDL_Event events[32];
    int count;
    while ((count = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
        for (int i = 0; i < count; ++i)
            translateEvent(events[i]);
    // A window another client destroyed asks to be closed, once: the
    // program ends in order and destroys it itself, which then sends its
    // WM_DESTROY.
    for (auto& [handle, window] : windows()) {
        if (!window->destroying && !window->goneNoticed && xWindowGone(window->xWindow)) {
            window->goneNoticed = true;
            window->needsPaint = false;
            post(makeMessage(handle, WM_CLOSE, 0, 0));
        }
    }
    if (g_closeSignalled && !windows().empty()) {
        // The oldest window is the program's main one.
        for (auto& [handle, window] : windows()) {
            if (!window->destroying) {
                g_closeSignalled = 0;
                post(makeMessage(handle, WM_CLOSE, 0, 0));
                break;
            }
        }
    }
}

}  // namespace

std::deque<MSG>& postedMessages()
{
    static std::deque<MSG> queue;
    return queue;
}

void dropMessagesFor(HWND handle)
{
    auto& queue = postedMessages();
    for (auto it = queue.begin(); it != queue.end();)
        it = it->hwnd == handle ? queue.erase(it) : it + 1;
}

bool closeSignalPending() { return g_closeSignalled != 0; }

void installSignalHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // A closed standard error must not end the process before its exit
    // code: writes fail with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    // A write past a file-size limit (ulimit -f) must fail with EFBIG, as
    // the GL driver's shader cache expects, instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    // SIGHUP: the terminal that started the program went away.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the parent set to be ignored (nohup, a background job)
        // stays ignored.
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace win32

namespace {

// In place before the program's own code runs, so that a signal in the
// first moments of start-up waits for the first window instead of killing
// the process.
__attribute__((constructor(101))) void installHandlersAtStart() { win32::installSignalHandlers(); }

}  // namespace

using namespace win32;

void compatPumpEventsOnce(unsigned long long& seen)
{
    if (seen == g_pumps)
        pumpSdlEvents();
    seen = g_pumps;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMsg)
{
    if (!msg)
        return FALSE;
    pumpSdlEvents();
    g_seenCount = g_postedCount;
    const bool remove = (removeMsg & PM_REMOVE) != 0;

    auto& queue = postedMessages();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!matches(*it, window, filterMin, filterMax))
            continue;
        *msg = *it;
        if (remove)
            queue.erase(it);
        return TRUE;
    }

    // WM_QUIT belongs to the thread, whatever window was asked for.
    if (g_quitPosted) {
        MSG quit = makeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(g_quitCode), 0);
        if (matches(quit, nullptr, filterMin, filterMax)) {
            *msg = quit;
            if (remove)
                g_quitPosted = false;
            return TRUE;
        }
    }

    // WM_PAINT stays until the window is validated (BeginPaint).
    for (auto& [handle, w] : windows()) {
        // Hidden windows are not painted.
        if (!w->needsPaint || w->destroying || w->goneNoticed || !(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN))
            continue;
        MSG paint = makeMessage(handle, WM_PAINT, 0, 0);
        if (matches(paint, window, filterMin, filterMax)) {
            *msg = paint;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

LRESULT WINAPI DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        if (BeginPaint(window, &paint))
            EndPaint(window, &paint);
        return 0;
    }
    default:
        return 0;
    }
}

void WINAPI PostQuitMessage(int exitCode)
{
    ++g_postedCount;
    g_quitPosted = true;
    g_quitCode = exitCode;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !IsWindow(window))
        return FALSE;
    post(makeMessage(window, message, wParam, lParam));
    return TRUE;
}

// Sleeps on the X connection, so that an event wakes it, with the close
// signals let through only while it sleeps (ppoll), so that one arriving
// just before cannot be slept through.
DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds, DWORD)
{
    if (count != 0)
        return WAIT_FAILED;
    const timespec deadline = deadlineAfter(milliseconds);
    sigset_t closeSignals, previous;
    sigemptyset(&closeSignals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&closeSignals, signal);
    pthread_sigmask(SIG_BLOCK, &closeSignals, &previous);
    DWORD result = WAIT_TIMEOUT;
    for (;;) {
        pumpSdlEvents();
        if (g_postedCount != g_seenCount || g_closeSignalled) {
            result = WAIT_OBJECT_0;
            break;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
        if (left.tv_nsec < 0) {
            left.tv_nsec += 1000000000L;
            --left.tv_sec;
        }
        if (milliseconds != INFINITE && left.tv_sec < 0)
            break;
        pollfd connection{xConnectionFd(), POLLIN, 0};
        ppoll(connection.fd >= 0 ? &connection : nullptr, connection.fd >= 0 ? 1 : 0,
              milliseconds == INFINITE ? nullptr : &left, &previous);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    g_seenCount = g_postedCount;
    return result;
}
