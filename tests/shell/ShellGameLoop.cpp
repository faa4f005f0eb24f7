// The game's shell without the device: the real window, window procedure,
// keyboard and passes up to the frame, for tests that need a whole process.
// Usage: shell_game_loop loop [intro|playing|gameover]
//        shell_game_loop fatal-window | fatal-refused-class | fatal-text TEXT
//        shell_game_loop window-gone
//        shell_game_loop fatal-window-descriptors   (as fatal-window, with 5 descriptors)
//        shell_game_loop start-device   (window and device; the Data files are not there)
//        shell_game_loop fatal-asset DATA FILE   (start-up from a copy of DATA without FILE;
//                                                 prints the devices left at exit)
//        shell_game_loop dispositions   (how each signal stands as main starts)
//        shell_game_loop x-connections  (the X connections held once the window is made)
//        shell_game_loop pace-wait close|quit|input  (one wait for a pass at the pace setting's
//                                                rate: on a clock a hundred times slow, till a
//                                                close request or with the quit asked for before
//                                                it; or with a message posted before it)
#include <windows.h>

#include <compat_test_hooks.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/Game.h"
#include "game/Globals.h"

namespace {

LRESULT CALLBACK squatterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

int runLoop(Game& game, const char* stateName)
{
    game.startClock();
    game.createWindow();
    game.keyboard.create(game.window);
    if (std::strcmp(stateName, "playing") == 0)
        game.state = Playing;
    else if (std::strcmp(stateName, "gameover") == 0)
        game.state = GameOver;
    else
        game.state = Intro;
    std::printf("ready\n");
    std::fflush(stdout);

    long passes = 0;
    while (g_quitRequested == 0) {
        game.advancePass();
        ++passes;
    }
    game.destroyWindow();

    MSG left;
    const bool queueEmpty = !PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE);
    std::printf("passes %ld\n", passes);
    std::printf("window %s\n", game.window ? "kept" : "null");
    std::printf("queue %s\n", queueEmpty ? "empty" : "not empty");
    std::fflush(stdout);
    return 0;
}

void printDisposition(int signal, const char* name)
{
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    const char* how = current.sa_handler == SIG_DFL ? "default" : current.sa_handler == SIG_IGN ? "ignored" : "caught";
    std::printf("%s %s\n", name, how);
}

// Descriptors of this process connected to an X server's local socket.
int xConnections()
{
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return -1;
    while (const dirent* entry = readdir(fds)) {
        sockaddr_un peer{};
        socklen_t length = sizeof peer;
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] == '.' || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            peer.sun_family != AF_UNIX || length <= offsetof(sockaddr_un, sun_path))
            continue;
        // Abstract names start with a NUL byte.
        const std::string path(peer.sun_path + 1, length - offsetof(sockaddr_un, sun_path) - 1);
        if (path.find("/.X11-unix/") != std::string::npos)
            ++count;
    }
    closedir(fds);
    return count;
}

// A message of the program's own, none that ends the run.
const UINT WM_APP_MESSAGE = 0x8000;

// A hundredth of the monotonic clock: a pass of the slowest pace is then
// ten seconds away.
LONGLONG slowClock()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (static_cast<LONGLONG>(now.tv_sec) * 1000000000 + now.tv_nsec) / 100;
}

// Whether the wait for the second pass ended before that pass was due:
// on the slow clock till a close request comes, or with the quit asked for
// before it; on the real clock with a message of the program's own posted.
enum class Kind { close, quit, input };

int paceWait(Game& game, Kind kind)
{
    const bool slowed = kind != Kind::input;
    game.startClock();
    game.createWindow();
    if (slowed)
        compatSetPerformanceCounterSource(slowClock);
    game.startPace();
    const std::int64_t first = game.waitForPass();
    if (kind == Kind::input)
        PostMessageA(game.window, WM_APP_MESSAGE, 0, 0);
    if (kind == Kind::quit)
        g_quitRequested = 1;
    std::printf("waiting\n");
    std::fflush(stdout);
    const std::int64_t second = game.waitForPass();
    const bool early = static_cast<double>(second - first) < game.pace.period();
    std::printf("wait ended %s\n", early ? "early" : "when due");
    compatSetPerformanceCounterSource(nullptr);
    game.endPace();
    game.destroyWindow();
    return 0;
}

std::filesystem::path g_scratch;

// Runs after the fatal path's exit(5), past everything the game does.
void reportDevicesAtExit()
{
    std::printf("devices %d\n", compatLiveDevices());
    std::fflush(stdout);
    std::error_code ignored;
    std::filesystem::remove_all(g_scratch, ignored);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "dispositions") {
        // Before anything of the program's own has run.
        printDisposition(SIGINT, "SIGINT");
        printDisposition(SIGTERM, "SIGTERM");
        printDisposition(SIGHUP, "SIGHUP");
        printDisposition(SIGPIPE, "SIGPIPE");
        printDisposition(SIGXFSZ, "SIGXFSZ");
        return 0;
    }
    Game game(GetModuleHandleA(nullptr));

    if (mode == "loop")
        return runLoop(game, argc > 2 ? argv[2] : "intro");
    if (mode == "pace-wait" && argc > 2)
        return paceWait(game, std::strcmp(argv[2], "close") == 0  ? Kind::close
                              : std::strcmp(argv[2], "quit") == 0 ? Kind::quit
                                                                  : Kind::input);

    if (mode == "fatal-window") {
        game.createWindow();
        return 1;  // createWindow must not come back without a window
    }

    if (mode == "fatal-window-descriptors") {
        // Five descriptors in all, the three standard ones among them:
        // fewer than opening the display takes.
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        const rlimit five{5, 5};
        setrlimit(RLIMIT_NOFILE, &five);
        game.createWindow();
        return 1;
    }

    if (mode == "fatal-refused-class") {
        // Someone else's "GX Class" with a window open: the game's
        // registration is refused and the class cannot be unregistered.
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = squatterProc;
        windowClass.hInstance = game.instance;
        windowClass.lpszClassName = "GX Class";
        RegisterClassA(&windowClass);
        CreateWindowExA(0, "GX Class", "Squatter", WS_SYSMENU, 0, 0, 200, 100, nullptr, nullptr, game.instance,
                        nullptr);
        game.createWindow();
        return 1;
    }

    if (mode == "window-gone") {
        // The window went behind the game's back: destroyWindow warns and
        // goes on.
        game.createWindow();
        DestroyWindow(game.window);
        game.destroyWindow();
        std::printf("window %s\n", game.window ? "kept" : "null");
        return 0;
    }

    if (mode == "x-connections") {
        game.createWindow();
        std::printf("x connections %d\n", xConnections());
        game.destroyWindow();
        return 0;
    }

    if (mode == "start-device") {
        game.startClock();
        game.createWindow();
        game.createDevice();
        return 1;  // the models cannot be loaded here, so this is not reached
    }

    if (mode == "fatal-asset" && argc > 3) {
        namespace fs = std::filesystem;
        g_scratch = fs::temp_directory_path() / ("korvane-fatal-asset-" + std::to_string(getpid()));
        fs::remove_all(g_scratch);
        fs::create_directories(g_scratch);
        fs::copy(argv[2], g_scratch / "Data", fs::copy_options::recursive);
        fs::remove(g_scratch / "Data" / argv[3]);
        fs::current_path(g_scratch);
        std::atexit(reportDevicesAtExit);
        game.startClock();
        game.createWindow();
        game.createDevice();
        return 1;  // a Data file is missing, so this is not reached
    }

    if (mode == "fatal-text" && argc > 2) {
        game.createWindow();
        game.fatalError(argv[2]);
    }

    std::fprintf(stderr, "usage: %s loop [intro|playing|gameover] | fatal-window | fatal-refused-class | "
                         "fatal-text TEXT | window-gone | dispositions | x-connections | start-device | "
                         "fatal-asset DATA FILE | pace-wait close|quit|input | fatal-window-descriptors\n", argv[0]);
    return 2;
}
