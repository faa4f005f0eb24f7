// Whole processes of the game's shell: how a run ends on a close request,
// SIGTERM and Escape (exit 0, window destroyed, queue emptied), and the fatal
// start-up paths (exit 5, texts on standard error, no box waiting).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <optional>
#include <cstdio>
#include "ShellFixture.h"

namespace {

const std::map<std::string, std::optional<std::string>> kUnattended = {{"COMPAT_UNATTENDED", "1"}};

// Starts the loop and waits until its window and keyboard are up.
void startLoop(ChildProcess& child)
{
    ASSERT_EQ(child.readLine(), "ready");
}

void expectOrderlyEnd(const ChildResult& result)
{
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("window null\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("queue empty\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find("Failed to"), std::string::npos) << result.err;
}

std::size_t find(const std::string& text, const std::string& what) { return text.find(what); }

// Polls until done() holds, for at most 30 seconds.
bool waitFor(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The children of a process, as ps lists them.
std::set<pid_t> childrenOf(pid_t parent)
{
    std::set<pid_t> children;
    const std::string listing = commandOutput("ps -o pid= --ppid " + std::to_string(parent) + " | tr '\\n' ' '");
    std::istringstream pids(listing);
    pid_t pid;
    while (pids >> pid)
        children.insert(pid);
    return children;
}

// Waits until the process has a handler for the signal (its SigCgt mask in
// /proc); false if it never gets one.
bool waitUntilCaught(pid_t pid, int signal)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    while (std::chrono::steady_clock::now() < giveUp) {
        std::ifstream status(path);
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) != 0)
                continue;
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            if (caught & (1ULL << (signal - 1)))
                return true;
        }
        std::this_thread::yield();
    }
    return false;
}

// An X server of the test's own, for runs that need other server options or
// lose their server.
class PrivateXServer {
public:
    explicit PrivateXServer(const std::vector<std::string>& options = {})
    {
        std::vector<std::string> command = {"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                                            "1024x768x24"};
        command.insert(command.end(), options.begin(), options.end());
        server_ = std::make_unique<ChildProcess>(command);
        display_ = ":" + server_->readLine();
    }
    ~PrivateXServer() { stop(); }
    const std::string& display() const { return display_; }
    void stop()
    {
        if (!server_)
            return;
        kill(server_->pid(), SIGTERM);
        server_->finish();
        server_.reset();
    }

private:
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
};

}  // namespace

TEST(ShellRun, ACloseRequestEndsTheRunInOrderWithExitCode0)
{
    ChildProcess child({SHELL_GAME_LOOP, "loop", "intro"}, kUnattended);
    startLoop(child);
    ASSERT_TRUE(sendCloseRequest("Korvane 3D"));
    expectOrderlyEnd(child.finish());
}

TEST(ShellRun, SigtermSigintAndSighupEndTheRunInOrderWithExitCode0)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ChildProcess child({SHELL_GAME_LOOP, "loop", "playing"}, kUnattended);
        startLoop(child);
        ASSERT_EQ(kill(child.pid(), signal), 0);
        SCOPED_TRACE(strsignal(signal));
        expectOrderlyEnd(child.finish());
    }
}

TEST(ShellRun, SignalHandlingIsInPlaceBeforeMainRuns)
{
    struct Case {
        std::vector<std::string> command;
        const char* expected;
    };
    const Case cases[] = {
        {{SHELL_GAME_LOOP, "dispositions"}, "SIGINT caught\nSIGTERM caught\nSIGHUP caught\nSIGPIPE ignored\nSIGXFSZ ignored\n"},
        // Started with SIGHUP ignored on purpose, the program keeps it so.
        {{"/usr/bin/nohup", SHELL_GAME_LOOP, "dispositions"},
         "SIGINT caught\nSIGTERM caught\nSIGHUP ignored\nSIGPIPE ignored\nSIGXFSZ ignored\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.front());
        ChildProcess child(c.command, kUnattended);
        const ChildResult result = child.finish();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, c.expected);
    }
}

TEST(ShellRun, ASigtermBeforeTheWindowExistsEndsTheRunInOrderOnceItDoes)
{
    ChildProcess child({SHELL_GAME_LOOP, "loop", "intro"}, kUnattended);
    // As soon as the process catches it, which is before its main runs.
    ASSERT_TRUE(waitUntilCaught(child.pid(), SIGTERM));
    ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
    const ChildResult result = child.finish();
    expectOrderlyEnd(result);
    EXPECT_EQ(result.out.rfind("ready\n", 0), 0u) << "the window was made and the loop ran: " << result.out;
}

TEST(ShellRun, TheWaitForAPassEndsAtOnceForACloseRequestOrASignalAtTheSlowestPace)
{
    // The pass is ten seconds away on the child's clock: only the close
    // ends the wait before it.
    const std::map<std::string, std::optional<std::string>> slowest = {{"COMPAT_UNATTENDED", "1"},
                                                                        {"KORVANE_PACE_HZ", "10"}};
    for (const std::string how : {"close request", "SIGTERM", "quit asked for in the pass"}) {
        SCOPED_TRACE(how);
        ChildProcess child({SHELL_GAME_LOOP, "pace-wait", how[0] == 'q' ? "quit" : "close"}, slowest);
        ASSERT_EQ(child.readLine(), "waiting");
        if (how[0] == 'c') {
            ASSERT_TRUE(sendCloseRequest("Korvane 3D"));
        } else if (how[0] == 'S') {
            ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
        }
        const ChildResult result = child.finish();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "wait ended early\n");
    }
}

TEST(ShellRun, OtherInputLeavesTheWaitForAPassToItsTime)
{
    ChildProcess child({SHELL_GAME_LOOP, "pace-wait", "input"},
                       {{"COMPAT_UNATTENDED", "1"}, {"KORVANE_PACE_HZ", "10"}});
    ASSERT_EQ(child.readLine(), "waiting");
    const ChildResult result = child.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "wait ended when due\n");
}

TEST(ShellRun, EscapeEndsTheRunInEveryState)
{
    for (const char* state : {"intro", "playing", "gameover"}) {
        SCOPED_TRACE(state);
        ChildProcess child({SHELL_GAME_LOOP, "loop", state}, kUnattended);
        startLoop(child);
        // Held until the run ends: a read sees the keys down at that moment.
        ASSERT_TRUE(xdotool("keydown Escape"));
        const ChildResult result = child.finish();
        ASSERT_TRUE(xdotool("keyup Escape"));
        expectOrderlyEnd(result);
    }
}

TEST(FatalStartUp, NoDisplayEndsWithErrorCreatingWindowAndExitCode5WithoutWaiting)
{
    // Nobody said the run is unattended: with no display the box must not
    // wait anyway, and SDL's invisible fallback must not count as a window.
    ChildProcess child({SHELL_GAME_LOOP, "fatal-window"},
                       {{"DISPLAY", std::nullopt},
                        {"WAYLAND_DISPLAY", std::nullopt},
                        {"SDL_VIDEODRIVER", std::nullopt},
                        {"COMPAT_UNATTENDED", std::nullopt}});
    const ChildResult result = child.finish();
    EXPECT_EQ(result.exitCode, 5) << result.err;
    EXPECT_NE(find(result.err, "Error creating window\n"), std::string::npos) << result.err;
    EXPECT_NE(find(result.err, "Korvane 3D: Error creating window\n"), std::string::npos)
        << "the box's caption and text: " << result.err;
    EXPECT_EQ(find(result.err, "Unregister Failed"), std::string::npos) << "the class was unregistered";
}

// Connections to a local X server until it refuses one; kept open while the
// object lives.
class FullXServer {
public:
    explicit FullXServer(const std::string& display)
    {
        const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
        for (int i = 0; i < 4096; ++i) {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            const unsigned char opening[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            unsigned char answer = 0;
            if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                write(fd, opening, sizeof opening) != 12 || read(fd, &answer, 1) != 1 || answer != 1) {
                if (fd >= 0)
                    close(fd);
                full_ = answer == 0;
                return;
            }
            fds_.push_back(fd);
        }
    }
    ~FullXServer()
    {
        for (int fd : fds_)
            close(fd);
    }
    bool full() const { return full_; }

private:
    std::vector<int> fds_;
    bool full_ = false;
};

TEST(FatalStartUp, NoDisplayNamesTheDisplayAndTheCause)
{
    PrivateXServer server({"-maxclients", "64"});
    const struct {
        const char* what;
        std::vector<std::string> command;
        std::optional<std::string> display;
        std::string said;
    } cases[] = {
        {"no server", {SHELL_GAME_LOOP, "fatal-window"}, ":999",
         "win32: no display: cannot connect to the display :999: No such file or directory\n"},
        {"no DISPLAY", {SHELL_GAME_LOOP, "fatal-window"}, std::nullopt, "win32: no display: DISPLAY is not set\n"},
        // Where the lack shows depends on which library met it first.
        {"too few descriptors", {SHELL_GAME_LOOP, "fatal-window-descriptors"},
         server.display(), " file descriptors in use"},
        {"a full server", {SHELL_GAME_LOOP, "fatal-window"}, server.display(),
         "win32: no display: the display " + server.display() +
             ": the X server refused the connection: Maximum number of clients reached\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<FullXServer> crowd;
        if (std::string(c.what) == "a full server") {
            crowd.emplace(server.display());
            ASSERT_TRUE(crowd->full());
        }
        ChildProcess child(c.command, {{"COMPAT_UNATTENDED", "1"},
                                       {"DISPLAY", c.display},
                                       {"WAYLAND_DISPLAY", std::nullopt},
                                       {"SDL_VIDEODRIVER", std::nullopt}});
        const ChildResult result = child.finish();
        EXPECT_EQ(result.exitCode, 5) << result.err;
        EXPECT_NE(find(result.err, c.said), std::string::npos) << result.err;
        EXPECT_NE(find(result.err, "win32: no display: "), std::string::npos) << result.err;
    }
}

TEST(FatalStartUp, AClosedStandardErrorStillEndsWithExitCode5)
{
    ChildProcess child({SHELL_GAME_LOOP, "fatal-text", "Error creating device\n"}, kUnattended);
    child.closeErr();
    const ChildResult result = child.finish();
    EXPECT_EQ(result.signal, 0) << strsignal(result.signal);
    EXPECT_EQ(result.exitCode, 5);
}

TEST(FatalStartUp, OffscreenAskedForOnPurposeGivesAWindow)
{
    ChildProcess child({SHELL_GAME_LOOP, "fatal-text", "Error Creating Direct3D"},
                       {{"DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", "offscreen"}, {"COMPAT_UNATTENDED", "1"}});
    const ChildResult result = child.finish();
    EXPECT_EQ(result.exitCode, 5) << result.err;
    EXPECT_EQ(find(result.err, "Error creating window"), std::string::npos) << result.err;
    EXPECT_NE(find(result.err, "Error Creating Direct3D\n"), std::string::npos) << result.err;
}

TEST(FatalStartUp, ARefusedClassShowsUnregisterFailedFirstThenTheRegistrationError)
{
    ChildProcess child({SHELL_GAME_LOOP, "fatal-refused-class"}, kUnattended);
    const ChildResult result = child.finish();
    EXPECT_EQ(result.exitCode, 5) << result.err;
    const std::size_t debugWarning = find(result.err, "Failed to Unregister Window\n");
    const std::size_t warningBox = find(result.err, "Korvane 3D: Unregister Failed\n");
    const std::size_t debugText = find(result.err, "Error registering window class\n");
    const std::size_t errorBox = find(result.err, "Korvane 3D: Error registering window class\n");
    ASSERT_NE(debugWarning, std::string::npos) << result.err;
    ASSERT_NE(warningBox, std::string::npos) << result.err;
    ASSERT_NE(errorBox, std::string::npos) << result.err;
    EXPECT_LT(debugWarning, warningBox);
    EXPECT_LT(warningBox, debugText) << "the warning box comes before the fatal text";
    EXPECT_LT(debugText, errorBox);
    EXPECT_EQ(find(result.err, "Error creating window"), std::string::npos);
}

TEST(FatalStartUp, ATextEndingInALineFeedReachesTheDebuggerOutputWithTwo)
{
    struct Case {
        const char* text;
        const char* debuggerOutput;
    };
    const Case cases[] = {
        {"Error creating device\n", "Error creating device\n\n[message box]"},
        {"Error while getting display mode\n", "Error while getting display mode\n\n[message box]"},
        {"Error Creating Direct3D", "Error Creating Direct3D\n[message box]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ChildProcess child({SHELL_GAME_LOOP, "fatal-text", c.text}, kUnattended);
        const ChildResult result = child.finish();
        EXPECT_EQ(result.exitCode, 5);
        // The window was made, so it goes quietly before the text is shown.
        EXPECT_EQ(result.err.rfind(c.debuggerOutput, 0), 0u) << result.err;
        EXPECT_EQ(find(result.err, "Failed to"), std::string::npos) << result.err;
    }
}

TEST(FatalStartUp, AMissingDataFileLeavesNoDeviceAliveAtExit)
{
    // What loaded before the missing file holds the device: the models'
    // buffers and textures, the font, the sprite, the pictures. The fatal
    // path lets go of them, so the device does not outlive its window into
    // the process's exit. ship.x fails with nothing loaded yet.
    for (const char* file : {"ship.x", "bullet.x", "lives.jpg"}) {
        SCOPED_TRACE(file);
        ChildProcess child({SHELL_GAME_LOOP, "fatal-asset", KORVANE_DATA_DIR, file}, kUnattended);
        const ChildResult result = child.finish();
        EXPECT_EQ(result.signal, 0) << result.err;
        EXPECT_EQ(result.exitCode, 5) << result.err;
        EXPECT_NE(find(result.err, std::string("[message box] Korvane 3D: Error loading Data/") + file), std::string::npos)
            << result.err;
        EXPECT_EQ(result.out, "devices 0\n");
    }
}

TEST(FatalStartUp, AGlDriverThatFailsEndsInTheStepThatFailedWithExitCode5)
{
    // The window is made without GL where the display has none, and
    // Direct3D is what cannot start: a server without GLX, or one that
    // refuses indirect GLX outright when SDL sets up GL for the window.
    // Where the server allows it, the context the device asks for is
    // refused.
    struct Case {
        std::vector<std::string> serverOptions;
        const char* step;
        const char* reason;
    };
    const Case cases[] = {
        {{"-extension", "GLX"}, "Error Creating Direct3D\n", "win32: no GL for the display: "},
        {{}, "Error Creating Direct3D\n", "win32: no GL for the display: X error: BadValue"},
        {{"+iglx"}, "Error creating device\n", "win32: no GL context"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        PrivateXServer server(c.serverOptions);
        ChildProcess child({SHELL_GAME_LOOP, "start-device"},
                           {{"DISPLAY", server.display()}, {"LIBGL_ALWAYS_INDIRECT", "1"}, {"COMPAT_UNATTENDED", "1"}});
        const ChildResult result = child.finish();
        EXPECT_EQ(result.signal, 0) << result.err;
        EXPECT_EQ(result.exitCode, 5) << result.err;
        EXPECT_NE(find(result.err, c.reason), std::string::npos) << result.err;
        EXPECT_NE(find(result.err, c.step), std::string::npos) << result.err;
        EXPECT_NE(find(result.err, std::string("[message box] Korvane 3D: ") + c.step), std::string::npos)
            << "through the fatal path: " << result.err;
    }
}

TEST(FatalStartUp, AGlContextShortOfMemorySaysSoNotThatItsDepthBufferIsTooSmall)
{
    // From no address space to spare up to plenty, in steps: where the
    // driver runs out while making the context's buffers, the first query
    // of them fails, and that is no statement about their depth.
    int made = 0, refused = 0;
    for (int kilobytes = 0; kilobytes <= 8192; kilobytes += 256) {
        SCOPED_TRACE(kilobytes);
        // With malloc's own thresholds: the heap the window layer otherwise
        // keeps for the loads after the window would make room for the
        // context whatever the limit.
        ChildProcess child({GL_CONTEXT_HEADROOM, std::to_string(kilobytes)},
                           {{"COMPAT_UNATTENDED", "1"}, {"MALLOC_TRIM_THRESHOLD_", "131072"}});
        const ChildResult result = child.finish();
        if (result.signal != 0)
            continue;  // the driver's own crash under the limit
        ASSERT_EQ(result.exitCode, 0) << result.err;
        if (result.out == "made\n") {
            ++made;
            continue;
        }
        ++refused;
        EXPECT_NE(find(result.err, "win32: no GL context: "), std::string::npos) << result.err;
        EXPECT_EQ(find(result.err, "depth buffer"), std::string::npos) << result.err;
    }
    EXPECT_GT(made, 0) << "no headroom was enough";
    EXPECT_GT(refused, 0) << "every headroom was enough";
}

TEST(ShellRun, TheGlDriversEarlyLoadLeavesNoXConnectionOfItsOwnOpen)
{
    // The GL driver is loaded beside SDL's video set-up on a connection of
    // its own, which must be closed by the time the window is there. A GL
    // library named by the user is SDL's alone to load: no early load, and
    // only SDL's own connections.
    auto connections = [](const std::map<std::string, std::optional<std::string>>& env) {
        ChildProcess child({SHELL_GAME_LOOP, "x-connections"}, env);
        const ChildResult result = child.finish();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    };
    const std::string sdlsOwn = connections({{"COMPAT_UNATTENDED", "1"}, {"SDL_OPENGL_LIBRARY", "libGL.so.1"}});
    EXPECT_NE(sdlsOwn, "x connections 0\n");
    EXPECT_EQ(connections(kUnattended), sdlsOwn);
}

TEST(ShellRun, TheXServerGoingAwayEndsTheRunWithALineAndExitCode6)
{
    PrivateXServer server;
    ChildProcess child({SHELL_GAME_LOOP, "loop", "playing"}, {{"DISPLAY", server.display()}, {"COMPAT_UNATTENDED", "1"}});
    startLoop(child);
    server.stop();
    const ChildResult result = child.finish();
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exitCode, 6) << result.err;
    EXPECT_EQ(result.err, "win32: the connection to the X server " + server.display() + " was lost; ending\n");
}

TEST(AttendedMessageBox, ATerminationSignalClosesTheBoxAndTheProgramGoesOnAsIfAnswered)
{
    struct Case {
        const char* name;
        std::vector<std::string> command;
        int signal;
        int exitCode;
        const char* errorText;
    };
    const Case cases[] = {
        {"fatal text, SIGTERM", {SHELL_GAME_LOOP, "fatal-text", "Error creating device\n"}, SIGTERM, 5,
         "Korvane 3D: Error creating device\n"},
        {"fatal text, SIGINT", {SHELL_GAME_LOOP, "fatal-text", "Error creating device\n"}, SIGINT, 5,
         "Korvane 3D: Error creating device\n"},
        {"shutdown warning, SIGTERM", {SHELL_GAME_LOOP, "window-gone"}, SIGTERM, 0, "Korvane 3D: Destroy Window Failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Somebody is there to answer: the box is really shown.
        ChildProcess child(c.command, {{"COMPAT_UNATTENDED", std::nullopt}});
        const std::string box = "xwininfo -root -tree | grep -F '\"Korvane 3D\"'";
        // The box is shown from a process of its own, once the game's window
        // (of the same title) is gone.
        std::set<pid_t> boxProcesses;
        ASSERT_TRUE(waitFor([&] {
            boxProcesses = childrenOf(child.pid());
            return !boxProcesses.empty() && !commandOutput(box).empty();
        })) << "no box appeared";
        ASSERT_EQ(kill(child.pid(), c.signal), 0);
        const bool boxGone = waitFor([&] { return commandOutput(box).empty(); });
        if (!boxGone) {
            // The box's process holds the child's output open.
            for (pid_t left : boxProcesses)
                kill(left, SIGKILL);
            kill(child.pid(), SIGKILL);
        }
        const ChildResult result = child.finish();
        EXPECT_TRUE(boxGone) << "the box stayed on the screen";
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(find(result.err, c.errorText), std::string::npos) << result.err;
        for (pid_t left : boxProcesses)
            EXPECT_NE(kill(left, 0), 0) << "process " << left << " of the box is still there";
    }
}

TEST(ShellShutdown, AFailedDestroyWindowWarnsAndStillForgetsTheWindow)
{
    ChildProcess child({SHELL_GAME_LOOP, "window-gone"}, kUnattended);
    const ChildResult result = child.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "window null\n");
    EXPECT_EQ(result.err, "Failed to DestroyWindow\n[message box] Korvane 3D: Destroy Window Failed\n")
        << "the class is still unregistered quietly";
}
