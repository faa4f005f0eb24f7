// The GL driver's load, started beside SDL's video set-up.
//
// SDL loads the GL library and the screen's driver when the first GL window
// is made, after its video set-up (a dozen milliseconds of talking to the
// server and reading input-method tables). With Mesa's software rasteriser
// the driver brings LLVM, some twenty milliseconds of the dynamic loader's
// work. A thread of ours does that load while SDL sets up: on a connection
// of its own it asks GLX for the screen's configurations, which makes the GL
// library load the driver, and SDL's own load then finds it there. The
// connection is closed once the window is made; the driver stays loaded, as
// SDL's display holds it too.
//
// Its load done, the thread touches 14 MB of the heap, held for it and
// handed back once the window's GL context exists. The textures, models
// and fonts loaded next take their memory from there, already faulted in,
// instead of the kernel clearing a fresh page at a time on the way to the
// first frame (a third of their loading time, where memory is fresh).
#include <SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>

#include "own_thread.h"
#include "win32_state.h"

namespace win32 {

namespace {

// What SDL opens for X11 when nothing else is asked for.
constexpr const char* kGlLibrary = "libGL.so.1";

// Blocks under the heap's mmap threshold as the window layer sets it, so
// that they come from the heap itself; by the time they are freed SDL and
// the driver have taken memory above them, so they stay in the heap. About
// what the first pictures, models and frame take: less did about as well,
// more slowed the making of the GL context.
constexpr std::size_t kHeapBlockBytes = (std::size_t{1} << 20) - 64;
constexpr int kHeapBlocks = 14;

struct Warmup {
    compat::OwnThread thread;
    std::atomic<Display*> display{nullptr};
    void* library = nullptr;  // written by the thread until it is joined
    std::array<void*, kHeapBlocks> heap{};  // the thread's to touch until it is joined
    int heapBlocks = 0;
    bool holdsEvents = false;

    // A warm-up never ended is ended at exit.
    ~Warmup()
    {
        closeDisplay();
        releaseHeap();
    }

    void run()
    {
        loadDriver();
        touchHeap();
    }

    void loadDriver()
    {
        Display* own = XOpenDisplay(nullptr);
        if (!own)
            return;
        display.store(own);
        library = dlopen(kGlLibrary, RTLD_LAZY | RTLD_LOCAL);
        if (!library)
            return;
        using GetConfigs = void* (*)(Display*, int, int*);
        const auto getConfigs = reinterpret_cast<GetConfigs>(dlsym(library, "glXGetFBConfigs"));
        int count = 0;
        if (void* configs = getConfigs ? getConfigs(own, DefaultScreen(own), &count) : nullptr)
            XFree(configs);
    }

    void touchHeap()
    {
        const long page = sysconf(_SC_PAGESIZE);
        if (page <= 0)
            return;
        for (int i = 0; i < heapBlocks; ++i)
            for (std::size_t at = 0; at < kHeapBlockBytes; at += static_cast<std::size_t>(page))
                static_cast<volatile char*>(heap[i])[at] = 0;
    }

    void releaseHeap()
    {
        thread.join();
        // In reverse, so that each block joins the free one after it.
        while (heapBlocks > 0)
            std::free(heap[--heapBlocks]);
    }

    void closeDisplay()
    {
        thread.join();
        // Still this display's while it closes, so that errors read on the
        // way are passed over.
        if (Display* own = display.load()) {
            XCloseDisplay(own);
            display.store(nullptr);
        }
        // Closed only after the display, whose GLX state is the library's.
        if (library)
            dlclose(library);
        library = nullptr;
    }
};

Warmup& warmup()
{
    static Warmup instance;
    return instance;
}

// Only where SDL would load this library on X: an X display named, X among
// the video drivers asked for (or none asked for), no GL library of the
// user's own choosing.
bool worthWarming()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name || std::getenv("SDL_OPENGL_LIBRARY") || std::getenv("SDL_VIDEO_GL_DRIVER"))
        return false;
    return !std::getenv("SDL_VIDEODRIVER") || driverRequested("x11");
}

}  // namespace

void startGlWarmup(bool touchHeap)
{
    static bool tried = false;
    if (tried || !worthWarming())
        return;
    tried = true;
    // Two threads talk to the server from here on; SDL asks for this too,
    // but only once its own set-up is under way.
    if (!XInitThreads())
        return;
    // Errors on the thread's connection are passed over from its start.
    installXErrorHandlers();
    // SDL's first subsystem probes the session bus, which loads a library:
    // done before the driver's load holds the dynamic loader's lock, not
    // queued behind it.
    Warmup& w = warmup();
    w.holdsEvents = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    for (; touchHeap && w.heapBlocks < kHeapBlocks; ++w.heapBlocks) {
        w.heap[w.heapBlocks] = std::malloc(kHeapBlockBytes);
        if (!w.heap[w.heapBlocks])
            break;
    }
    if (!w.thread.start([] { warmup().run(); }))
        w.releaseHeap();
}

void endGlWarmup()
{
    Warmup& w = warmup();
    w.closeDisplay();
    if (w.holdsEvents)
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    w.holdsEvents = false;
}

void releaseWarmHeap() { warmup().releaseHeap(); }

bool isGlWarmupDisplay(const void* display)
{
    return display && display == warmup().display.load();
}

}  // namespace win32
