// Whole processes of the game's shell: how a run ends on a close request,
// SIGTERM and Escape (exit 0, window destroyed, queue emptied), and the fatal
// start-up paths (exit 5, texts on standard error, no box waiting).
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "ChildProcess.h"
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

}  // namespace

TEST(ShellRun, ACloseRequestEndsTheRunInOrderWithExitCode0)
{
    ChildProcess child({SHELL_GAME_LOOP, "loop", "intro"}, kUnattended);
    startLoop(child);
    ASSERT_TRUE(sendCloseRequest("Korvane 3D"));
    expectOrderlyEnd(child.finish());
}

TEST(ShellRun, SigtermAndSigintEndTheRunInOrderWithExitCode0)
{
    for (int signal : {SIGTERM, SIGINT}) {
        ChildProcess child({SHELL_GAME_LOOP, "loop", "playing"}, kUnattended);
        startLoop(child);
        ASSERT_EQ(kill(child.pid(), signal), 0);
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        expectOrderlyEnd(child.finish());
    }
}

TEST(ShellRun, EscapeEndsTheRunInEveryState)
{
    for (const char* state : {"intro", "playing", "gameover"}) {
        SCOPED_TRACE(state);
        ChildProcess child({SHELL_GAME_LOOP, "loop", state}, kUnattended);
        startLoop(child);
        // A tap in one instant, caught between two passes.
        ASSERT_TRUE(xdotool("key Escape"));
        expectOrderlyEnd(child.finish());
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

TEST(ShellShutdown, AFailedDestroyWindowWarnsAndStillForgetsTheWindow)
{
    ChildProcess child({SHELL_GAME_LOOP, "window-gone"}, kUnattended);
    const ChildResult result = child.finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "window null\n");
    EXPECT_EQ(result.err, "Failed to DestroyWindow\n[message box] Korvane 3D: Destroy Window Failed\n")
        << "the class is still unregistered quietly";
}
