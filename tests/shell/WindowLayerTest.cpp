// The window layer and the game's window on a real X server: the game
// window's size, title and frame as X sees them, painting, the window
// procedure, close requests from outside, the GL services. The rules of the
// class table and the message queue that hold on the platform too are in
// tests/api.
#include <gtest/gtest.h>

#include <windows.h>
#include <compat_test_hooks.h>
#include "compat_services.h"

#include <d3d8.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "RecordingWindow.h"
#include "ShellFixture.h"
#include "game/Game.h"
#include "game/Globals.h"
#include "graphics/PresentParameters.h"
#include "platform/Window.h"

namespace {

// Waits until the X server has answered a close request sent now: every
// event it made before (exposures too) has then been turned into messages.
// Takes out posted messages, dispatches nothing, leaves WM_PAINT waiting.
bool syncWithServer(HWND window, const char* title)
{
    if (!sendCloseRequest(title))
        return false;
    bool closed = false;
    return pumpUntil([&] {
        MSG msg;
        while (!closed && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_PAINT)
            closed = msg.message == WM_CLOSE && msg.hwnd == window;
        return closed;
    });
}

}  // namespace

TEST(GameWindow, IsA744By575ClientTitledKorvane3DAtTheTopLeftThatCannotBeResized)
{
    Game game(GetModuleHandleA(nullptr));
    game.createWindow();
    ASSERT_NE(game.window, nullptr);
    EXPECT_NE(IsWindow(game.window), 0);

    RECT client{};
    ASSERT_NE(GetClientRect(game.window, &client), 0);
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.top, 0);
    EXPECT_EQ(client.right, 744);
    EXPECT_EQ(client.bottom, 575);

    // What the X server holds, not what the layer believes.
    const unsigned long id = xWindowTitled("Korvane 3D");
    ASSERT_NE(id, 0u) << "no X window titled \"Korvane 3D\"";
    const std::string window = std::to_string(id);
    EXPECT_EQ(commandOutput("xdotool getwindowname " + window), "Korvane 3D");
    const std::string geometry =
        commandOutput("xwininfo -id " + window + " | sed -n 's/^ *-geometry //p'");
    EXPECT_EQ(geometry, "744x575+0+0");
    const std::string hints = commandOutput("xprop -id " + window +
                                            " WM_NORMAL_HINTS | grep -E 'minimum|maximum' | tr -s ' ' | "
                                            "cut -d: -f2 | tr '\\n' ';'");
    EXPECT_EQ(hints, " 744 by 575; 744 by 575;") << "the window manager may resize it";
    // Move and close only; title, border and system menu, no boxes.
    EXPECT_EQ(commandOutput("xprop -id " + window + " _MOTIF_WM_HINTS"),
              "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0x1a, 0x0, 0x0");
    EXPECT_EQ(commandOutput("xprop -id " + window + " WM_CLASS"), "WM_CLASS(STRING) = \"shell_tests\", \"shell_tests\"")
        << "the class hint is the program's name";

    game.destroyWindow();
    EXPECT_EQ(game.window, nullptr);
    MSG left;
    EXPECT_EQ(PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE), 0) << "destroyWindow leaves the queue empty";
    EXPECT_EQ(xWindowTitled("Korvane 3D"), 0u) << "the X window is gone";
    // The class went with the window: the game could register it again.
    const WNDCLASSA again = recordingClass("GX Class");
    EXPECT_NE(RegisterClassA(&again), 0);
    EXPECT_NE(UnregisterClassA("GX Class", GetModuleHandleA(nullptr)), 0);
}

TEST(WindowFrame, TheHintsForTheWindowManagerFollowTheStyle)
{
    // Functions: resize 2, move 4, minimise 8, maximise 16, close 32.
    // Decorations: border 2, sizing border 4, title 8, menu 16, minimise
    // box 32, maximise box 64. The boxes sit beside the system menu.
    struct Case {
        const char* name;
        DWORD style;
        const char* hints;
    };
    const Case cases[] = {
        {"the game's", WS_SYSMENU, "0x3, 0x24, 0x1a"},
        {"overlapped window", WS_OVERLAPPEDWINDOW, "0x3, 0x3e, 0x7e"},
        {"bare overlapped", WS_OVERLAPPED, "0x3, 0x4, 0xa"},
        {"boxes without a system menu", WS_CAPTION | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, "0x3, 0x4, 0xa"},
        {"minimise box only", WS_SYSMENU | WS_MINIMIZEBOX, "0x3, 0x2c, 0x3a"},
        {"sizing border", WS_SYSMENU | WS_THICKFRAME, "0x3, 0x26, 0x1e"},
        {"bare popup", WS_POPUP, "0x3, 0x0, 0x0"},
        {"popup with a border", WS_POPUP | WS_BORDER, "0x3, 0x0, 0x2"},
        {"popup with a caption", WS_POPUP | WS_CAPTION | WS_SYSMENU, "0x3, 0x24, 0x1a"},
    };
    const WNDCLASSA windowClass = recordingClass("Frames");
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND window = CreateWindowExA(0, "Frames", "Frame hints", c.style, 0, 0, 320, 240, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        const unsigned long id = xWindowTitled("Frame hints");
        ASSERT_NE(id, 0u);
        EXPECT_EQ(commandOutput("xprop -id " + std::to_string(id) + " _MOTIF_WM_HINTS"),
                  std::string("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = ") + c.hints + ", 0x0, 0x0");
        DestroyWindow(window);
        drainQueue();
    }
    EXPECT_NE(UnregisterClassA("Frames", GetModuleHandleA(nullptr)), 0);
}

TEST_F(RecordingWindow, PaintIsMadeUntilTheWindowIsValidated)
{
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    EXPECT_TRUE(seen(WM_PAINT)) << "UpdateWindow sends WM_PAINT to a window shown just now";

    ShowWindow(window, SW_HIDE);
    ShowWindow(window, SW_SHOW);
    ASSERT_TRUE(syncWithServer(window, "Recording"));
    PostMessageA(window, WM_USER, 0, 0);
    MSG msg{};
    ASSERT_NE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER)) << "posted messages come before WM_PAINT";
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE), 0);
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT)) << "WM_PAINT stays while the window is invalid";
    }

    PAINTSTRUCT paint{};
    EXPECT_NE(BeginPaint(window, &paint), nullptr);
    EXPECT_EQ(paint.rcPaint.right, 314);
    EXPECT_EQ(paint.rcPaint.bottom, 215);
    EXPECT_NE(EndPaint(window, &paint), 0);
    EXPECT_EQ(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE), 0);
}

TEST(GameWindowProcedure, CloseOnlyRaisesTheQuitFlagDestroyPostsQuitPaintValidates)
{
    Game game(GetModuleHandleA(nullptr));
    game.createWindow();
    ASSERT_NE(game.window, nullptr);
    drainQueue();

    g_quitRequested = 0;
    EXPECT_EQ(windowProc(game.window, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(g_quitRequested, 1);
    EXPECT_NE(IsWindow(game.window), 0) << "WM_CLOSE does not destroy the window";
    g_quitRequested = 0;

    // Painting only validates: shown again, the window is invalid until the
    // procedure has had WM_PAINT.
    ShowWindow(game.window, SW_HIDE);
    ShowWindow(game.window, SW_SHOW);
    ASSERT_TRUE(syncWithServer(game.window, "Korvane 3D"));
    MSG msg{};
    ASSERT_NE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE), 0);
    ASSERT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(windowProc(game.window, WM_PAINT, 0, 0), 0);
    EXPECT_EQ(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE), 0);

    EXPECT_EQ(windowProc(game.window, WM_USER, 5, 6), 0) << "others go to DefWindowProcA";

    EXPECT_EQ(windowProc(game.window, WM_DESTROY, 0, 0), 0);
    ASSERT_NE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 0u);

    game.destroyWindow();
    EXPECT_EQ(game.window, nullptr);
}

TEST(GameWindowProcedure, ACloseRequestFromOutsideRaisesTheQuitFlagAndLeavesTheWindowOpen)
{
    Game game(GetModuleHandleA(nullptr));
    game.createWindow();
    ASSERT_NE(game.window, nullptr);
    g_quitRequested = 0;

    ASSERT_TRUE(sendCloseRequest("Korvane 3D"));
    EXPECT_TRUE(pumpUntil([] { return g_quitRequested != 0; })) << "the close request never arrived";
    EXPECT_NE(IsWindow(game.window), 0);
    EXPECT_NE(xWindowTitled("Korvane 3D"), 0u) << "the window lives until destroyWindow";

    game.destroyWindow();
    EXPECT_EQ(game.window, nullptr);
    MSG left;
    EXPECT_EQ(PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE), 0);
    g_quitRequested = 0;
}

TEST_F(RecordingWindow, GlServicesGiveAContextOnLiveWindowsOnly)
{
    void* context = compatCreateGlContext(window);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(compatMakeGlContextCurrent(window, context));
    compatSwapGlWindow(window);
    EXPECT_TRUE(compatMakeGlContextCurrent(nullptr, nullptr));
    compatDeleteGlContext(context);

    EXPECT_EQ(compatCreateGlContext(reinterpret_cast<HWND>(0x1234)), nullptr);
    DestroyWindow(window);
    EXPECT_EQ(compatCreateGlContext(window), nullptr);
}

// As xdotool windowclose does: the X window goes from under the program,
// while its GL context still draws to it.
TEST_F(RecordingWindow, AWindowAnotherClientDestroysAsksToCloseOnceAndIsDestroyedInOrder)
{
    ShowWindow(window, SW_SHOW);
    void* context = compatCreateGlContext(window);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(compatMakeGlContextCurrent(window, context));
    const unsigned long id = xWindowTitled("Recording");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(xdotool("windowclose " + std::to_string(id)));
    // Presents already on their way meet a window that is gone; their
    // errors must not end the process.
    for (int i = 0; i < 3; ++i)
        compatSwapGlWindow(window);

    ASSERT_TRUE(pumpUntil([] { return seen(WM_CLOSE); })) << "no close request for the destroyed window";
    EXPECT_NE(IsWindow(window), 0) << "the handle lives until the program destroys it";
    EXPECT_FALSE(seen(WM_DESTROY));
    EXPECT_FALSE(compatMakeGlContextCurrent(window, context)) << "nothing to draw to";
    compatSwapGlWindow(window);
    drainQueue();
    EXPECT_EQ(std::count(g_seen.begin(), g_seen.end(), static_cast<UINT>(WM_CLOSE)), 1) << "asked once";

    EXPECT_TRUE(compatMakeGlContextCurrent(nullptr, nullptr));
    compatDeleteGlContext(context);
    g_seen.clear();
    EXPECT_NE(DestroyWindow(window), 0);
    EXPECT_EQ(g_seen, std::vector<UINT>{WM_DESTROY});
    EXPECT_EQ(IsWindow(window), 0);
    MSG left;
    EXPECT_EQ(PeekMessageA(&left, window, 0, 0, PM_REMOVE), 0);
}

namespace {

// The process's resident memory in MB.
long residentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string field;
    long kilobytes = 0;
    while (status >> field)
        if (field == "VmRSS:" && status >> kilobytes)
            break;
    return kilobytes / 1024;
}

// The game's window with a device on it made as the game makes it.
struct GameDevice {
    Game game{GetModuleHandleA(nullptr)};
    IDirect3D8* direct3d = nullptr;
    IDirect3DDevice8* device = nullptr;

    GameDevice()
    {
        game.createWindow();
        direct3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DDISPLAYMODE mode{};
        if (!direct3d || FAILED(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)))
            return;
        D3DPRESENT_PARAMETERS parameters = gamePresentParameters(game.window, mode.Format);
        direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, game.window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                               &parameters, &device);
    }
    ~GameDevice()
    {
        if (device)
            device->Release();
        if (direct3d)
            direct3d->Release();
        game.destroyWindow();
        g_quitRequested = 0;
    }
    // A frame as the game's pass draws one; the clear's result.
    HRESULT frame()
    {
        const HRESULT cleared = device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204080, 1.0f, 0);
        device->BeginScene();
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        return cleared;
    }
};

// The game's window and device three frames into play, and the memory and
// X window id at that point.
class WindowOfAnotherClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(game.device, nullptr);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(game.frame(), D3D_OK);
        before = residentMegabytes();
        id = std::to_string(xWindowTitled("Korvane 3D"));
    }

    GameDevice game;
    long before = 0;
    std::string id;
};

}  // namespace

// The order that used to feed the driver garbage sizes: the window goes
// between two frames, and the next frame comes before any event is read.
TEST_F(WindowOfAnotherClient, DestroyedBetweenFramesIsNotDrawnIntoAndMemoryStaysFlat)
{
    ASSERT_TRUE(xdotool("windowclose " + id));
    // The server has destroyed it once another client cannot find it. No
    // event is read meanwhile.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (xdotool("getwindowname " + id + " >/dev/null 2>&1"))
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the window was never destroyed";

    for (int i = 0; i < 30; ++i)
        EXPECT_NE(game.frame(), D3D_OK) << "frame " << i << " cleared a window that is gone";
    EXPECT_LT(residentMegabytes() - before, 32) << "MB taken by frames drawn after the window went";
    EXPECT_TRUE(pumpUntil([] { return g_quitRequested != 0; })) << "no close request for the destroyed window";
}

// Another client's resize is refused: the window keeps its size and the
// frames their allocations. Where the size is changed after all (here by
// the program's own connection, which the refusal does not cover), no frame
// is drawn at it and the window is put back.
TEST_F(WindowOfAnotherClient, ResizedKeepsItsSizeAndTheDeviceDrawsAtItsOwn)
{
    // Asked and read back on one connection, so in that order.
    EXPECT_EQ(commandOutput("xdotool windowsize " + id + " 16000 16000 getwindowgeometry " + id +
                            " | sed -n 's/^ *Geometry: //p'"),
              "744x575");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(game.frame(), D3D_OK) << "frame " << i;

    SDL_SetWindowSize(compatWin32SdlWindow(game.game.window), 4000, 4000);
    int refused = 0;
    ASSERT_TRUE(pumpUntil([&] {
        if (game.frame() == D3D_OK)
            return true;
        ++refused;
        return false;
    }));
    EXPECT_GE(refused, 1) << "a frame was drawn at 4000 x 4000";
    EXPECT_EQ(commandOutput("xwininfo -id " + id + " | sed -n 's/^ *-geometry //p'"), "744x575+0+0");
    EXPECT_LT(residentMegabytes() - before, 32) << "MB taken while another size was asked";
    RECT client{};
    ASSERT_NE(GetClientRect(game.game.window, &client), 0);
    EXPECT_EQ(client.right, 744);
    EXPECT_EQ(client.bottom, 575);
}

namespace {
int g_displayOpenRuns = 0;
int g_lateRuns = 0;
// Registered before main, as the layers' static objects register theirs.
const bool g_registeredEarly = (compatWhenDisplayOpens([] { ++g_displayOpenRuns; }), true);
}  // namespace

TEST(DisplayOpenWork, RunsOnceAsTheDisplayOpensAndAtOnceWhenRegisteredLater)
{
    ASSERT_TRUE(g_registeredEarly);
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    const WNDCLASSA windowClass = recordingClass("Display Class");
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    for (int i = 0; i < 2; ++i) {
        HWND window = CreateWindowExA(0, "Display Class", "Display", WS_SYSMENU, 0, 0, 100, 100, nullptr, nullptr,
                                      instance, nullptr);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(g_displayOpenRuns, 1) << "window " << i;
        DestroyWindow(window);
    }
    drainQueue();
    EXPECT_NE(UnregisterClassA("Display Class", instance), 0);

    compatWhenDisplayOpens([] { ++g_lateRuns; });
    EXPECT_EQ(g_lateRuns, 1);
    EXPECT_EQ(g_displayOpenRuns, 1);
}

namespace {
LONGLONG g_fakeNow = 0;
LONGLONG fakeClock() { return g_fakeNow; }
}  // namespace

TEST(PerformanceCounter, IsMonotonicAndCanBeDrivenByATest)
{
    LARGE_INTEGER frequency{}, first{}, second{};
    ASSERT_NE(QueryPerformanceFrequency(&frequency), 0);
    EXPECT_GT(frequency.QuadPart, 0);
    QueryPerformanceCounter(&first);
    QueryPerformanceCounter(&second);
    EXPECT_GE(second.QuadPart, first.QuadPart);

    g_fakeNow = 12345;
    compatSetPerformanceCounterSource(fakeClock);
    QueryPerformanceCounter(&first);
    EXPECT_EQ(first.QuadPart, 12345);
    compatSetPerformanceCounterSource(nullptr);
    QueryPerformanceCounter(&first);
    EXPECT_GE(first.QuadPart, second.QuadPart);
}

// Stand-in only: the platform reads through these null pointers (Wine
// faults, or answers the fault's code), where the stand-in refuses them.
TEST(NullArguments, AreRefusedWhereThePlatformWouldReadThroughThem)
{
    EXPECT_EQ(RegisterClassA(nullptr), 0);
    const WNDCLASSA windowClass = recordingClass("Null arguments");
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    HWND window = CreateWindowExA(0, "Null arguments", "Null arguments", WS_SYSMENU, 0, 0, 320, 240, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ClientToScreen(window, nullptr), 0);
    DestroyWindow(window);
    drainQueue();
    EXPECT_NE(UnregisterClassA("Null arguments", GetModuleHandleA(nullptr)), 0);
}
