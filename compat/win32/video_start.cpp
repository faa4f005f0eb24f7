// SDL's video start and the tuning that goes with it, before the first
// window: the signal and quit hints, llvmpipe's thread count, malloc's
// thresholds, the GL driver's early load beside SDL's set-up
// (driver_warmup.cpp), and the work other layers start as the display opens.
#include <windows.h>

#include <SDL.h>
#include <malloc.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compat_services.h"
#include "win32_state.h"

namespace win32 {

namespace {

bool g_videoReady = false;

std::vector<void (*)()>& displayOpenWork()
{
    static std::vector<void (*)()> work;
    return work;
}

}  // namespace

// SDL_VIDEODRIVER names the drivers a run asked for on purpose.
bool driverRequested(const char* driver)
{
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    if (!wanted)
        return false;
    std::string list(wanted);
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        if (strcasecmp(list.substr(start, end - start).c_str(), driver) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

namespace {

// llvmpipe allocates its scene's 64 KB blocks afresh for each frame and
// frees them after it. With glibc's first thresholds (128 KB) each frame
// gives the top of the heap back to the system and faults it in again,
// which doubled the cost of a busy frame. glibc raises both thresholds by
// itself once a large buffer is freed, so the cost used to depend on how
// start-up happened to allocate; they are set here instead, unless the
// user has tuned malloc.
// False where the user's own settings stand.
bool keepFreedHeap()
{
    if (std::getenv("GLIBC_TUNABLES") || std::getenv("MALLOC_TRIM_THRESHOLD_") || std::getenv("MALLOC_MMAP_THRESHOLD_"))
        return false;
    const bool mmapSet = mallopt(M_MMAP_THRESHOLD, 4 << 20) == 1;
    const bool trimSet = mallopt(M_TRIM_THRESHOLD, 8 << 20) == 1;
    return mmapSet && trimSet;
}

}  // namespace

// With no display SDL would settle for its offscreen or dummy driver, which
// shows nothing to anyone: a window there is a failure unless that driver
// was asked for.
bool startVideo()
{
    if (g_videoReady)
        return true;
    // Our own handlers turn SIGINT/SIGTERM/SIGHUP into a close request.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A close request is the window's business, not a process-wide quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Mesa's software rasteriser takes a thread per core unless told. One
    // core draws a frame of a window this size in a few milliseconds, and
    // more threads only add the cost of handing the work between them, so
    // it draws on the thread that presents; a user's own LP_NUM_THREADS is
    // kept. Before SDL loads GL, which reads it once.
    setenv("LP_NUM_THREADS", "0", 0);
    const bool heapKept = keepFreedHeap();
    // After LP_NUM_THREADS, which the driver reads once as it loads. Heap
    // memory touched ahead is only worth it where freed memory stays.
    startGlWarmup(heapKept);
    // Before SDL opens its display, so SDL's own handler passes errors on.
    installXErrorHandlers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "win32: no display: %s\n", whyNoDisplay(nullptr, SDL_GetError()).c_str());
        endGlWarmup();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (strcasecmp(driver, "offscreen") == 0 || strcasecmp(driver, "dummy") == 0) &&
        !driverRequested(driver)) {
        std::fprintf(stderr, "win32: no display: %s\n", whyNoDisplay(driver, nullptr).c_str());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        endGlWarmup();
        return false;
    }
    g_videoReady = true;
    // After SDL's input-method set-up, which reads its files a character at
    // a time, each read slower for every thread beside it (the GL driver's
    // load is one already, where it runs).
    std::vector<void (*)()> work;
    work.swap(displayOpenWork());
    for (void (*start)() : work)
        start();
    return true;
}

bool videoReady() { return g_videoReady; }

}  // namespace win32

void compatWhenDisplayOpens(void (*work)())
{
    if (win32::videoReady())
        work();
    else
        win32::displayOpenWork().push_back(work);
}
