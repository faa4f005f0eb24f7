// The window layer's rules as the platform answers them: the class table,
// where the client area lies, destruction and the message queue. Built for
// the stand-in and for Windows from this one source.
#include "RecordingWindow.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

// Exercises the Win32 window calls and pins their answers for class registration, frame offsets,
// destruction and the message queue. The plain tests register classes of their own and must
// destroy each window before unregistering its class. The RecordingWindow tests get a fresh
// window, an empty queue and an empty g_seen from the fixture. What recordingProc appends to
// g_seen then tells which messages reached the window procedure, as opposed to being merely taken
// from the queue.
TEST(ClassTable, NamesAreRegisteredOnceAndUnregisteredOnce)
{
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = recordingClass("Table Class");
    EXPECT_NE(RegisterClassA(&windowClass), 0);
    EXPECT_EQ(RegisterClassA(&windowClass), 0) << "the same name twice";
    windowClass.lpszClassName = "TABLE CLASS";
    EXPECT_EQ(RegisterClassA(&windowClass), 0) << "class names ignore case";

    EXPECT_EQ(UnregisterClassA("No Such Class", instance), 0);
    EXPECT_NE(UnregisterClassA("Table Class", instance), 0);
    EXPECT_EQ(UnregisterClassA("Table Class", instance), 0) << "already gone";

    windowClass.lpszClassName = "Table Class";
    EXPECT_NE(RegisterClassA(&windowClass), 0) << "free again after unregistering";
    EXPECT_NE(UnregisterClassA("Table Class", instance), 0);

    // A class needs no procedure to register; a window of it cannot be made.
    WNDCLASSA noProc = recordingClass("No Proc");
    noProc.lpfnWndProc = nullptr;
    EXPECT_NE(RegisterClassA(&noProc), 0);
    EXPECT_EQ(CreateWindowExA(0, "No Proc", "No Proc", WS_SYSMENU, 0, 0, 100, 100, nullptr, nullptr, instance,
                              nullptr),
              nullptr);
    EXPECT_NE(UnregisterClassA("No Proc", instance), 0);
}

TEST(ClassTable, AClassWithAWindowOpenStaysRegistered)
{
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    const WNDCLASSA windowClass = recordingClass("Busy Class");
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    HWND window =
        CreateWindowExA(0, "Busy Class", "Busy", WS_SYSMENU, 0, 0, 100, 100, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(window, nullptr);
    // Refused while the window exists. The same call succeeds after DestroyWindow, which shows
    // that the window was the only obstacle.
    EXPECT_EQ(UnregisterClassA("Busy Class", instance), 0);
    EXPECT_NE(DestroyWindow(window), 0);
    EXPECT_NE(UnregisterClassA("Busy Class", instance), 0);
    EXPECT_EQ(CreateWindowExA(0, "Busy Class", "Busy", WS_SYSMENU, 0, 0, 100, 100, nullptr, nullptr, instance,
                              nullptr),
              nullptr)
        << "no window of a class that is not registered";
    // Takes out whatever the window left in the thread's queue, which the tests that follow in
    // this process share.
    drainQueue();
}

TEST(WindowFrame, ClientToScreenAddsTheWindowsPlaceAndItsFrame)
{
    // The client area's top left lies inside the border, under the caption.
    struct Case {
        const char* name;
        DWORD style;
        int x, y;
        LONG clientLeft, clientTop;
    };
    // The expected corner is the window's place plus its frame. The caption style adds 3 across
    // and 3 + 19 = 22 down, so (40, 25) gives (43, 47). The sizing border adds 4 and 4 + 19 = 23,
    // so (10, 0) gives (14, 23). A bare popup adds nothing, and a thin border adds 1 each way.
    // These are fixed pixel sizes, so they depend on the system's frame metrics.
    const Case cases[] = {
        {"the game's, at the top left", WS_SYSMENU, 0, 0, 3, 22},
        {"the game's, elsewhere", WS_SYSMENU, 40, 25, 43, 47},
        {"sizing border", WS_SYSMENU | WS_THICKFRAME, 10, 0, 14, 23},
        {"bare popup", WS_POPUP, 7, 9, 7, 9},
        {"popup with a border", WS_POPUP | WS_BORDER, 0, 0, 1, 1},
    };
    const WNDCLASSA windowClass = recordingClass("Client origin");
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND window = CreateWindowExA(0, "Client origin", "Client origin", c.style, c.x, c.y, 320, 240, nullptr,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        POINT corner{0, 0};
        ASSERT_NE(ClientToScreen(window, &corner), 0);
        EXPECT_EQ(corner.x, c.clientLeft);
        EXPECT_EQ(corner.y, c.clientTop);
        // A point in the client area moves by the same amount, negative ones too.
        POINT inside{100, -5};
        ASSERT_NE(ClientToScreen(window, &inside), 0);
        // For the window at (40, 25) the point (100, -5) becomes (143, 42); it is translated
        // without being clipped to the client area.
        EXPECT_EQ(inside.x, c.clientLeft + 100);
        EXPECT_EQ(inside.y, c.clientTop - 5);
        // Has to happen in every round, both for the dead handle check below and because the class
        // cannot be unregistered after the loop while a window of it is open.
        DestroyWindow(window);
        drainQueue();
        // Values other than 0 and unlike each other, so that a failed call that cleared or moved
        // the point would show.
        POINT untouched{1, 2};
        EXPECT_EQ(ClientToScreen(window, &untouched), 0) << "a window that is gone";
        EXPECT_EQ(untouched.x, 1);
        EXPECT_EQ(untouched.y, 2);
    }
    EXPECT_NE(UnregisterClassA("Client origin", GetModuleHandleA(nullptr)), 0);
}

TEST_F(RecordingWindow, DestroyWindowSendsWmDestroyWhileTheHandleIsStillValid)
{
    ASSERT_NE(DestroyWindow(window), 0);
    ASSERT_TRUE(seen(WM_DESTROY));
    // recordingProc noted this flag while handling WM_DESTROY. The check that the message was seen
    // comes first, since without it the flag would say nothing about this window.
    EXPECT_TRUE(g_aliveDuringDestroy) << "WM_DESTROY comes before the handle dies";
    EXPECT_EQ(IsWindow(window), 0);
    // The handle is kept after its window is gone, and the fixture's TearDown asks IsWindow before
    // destroying, so it does not try again.
    EXPECT_EQ(DestroyWindow(window), 0) << "a dead handle";
    EXPECT_EQ(DestroyWindow(nullptr), 0);
    RECT rect;
    EXPECT_EQ(GetClientRect(window, &rect), 0);
}

TEST_F(RecordingWindow, PeekHandsOutPostedMessagesOneAtATimeThenTheQuitMessage)
{
    // Asked for before the two messages are posted, yet expected after them, so the test shows
    // that quitting waits for the posted messages and does not simply take its turn.
    PostQuitMessage(7);
    ASSERT_NE(PostMessageA(window, WM_USER, 1, 2), 0);
    ASSERT_NE(PostMessageA(window, WM_USER + 1, 3, 4), 0);

    MSG msg{};
    ASSERT_NE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER)) << "PM_NOREMOVE leaves it";
    ASSERT_NE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 2);
    ASSERT_NE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_TRUE(g_seen.empty()) << "peeking dispatches nothing";

    // The quit message comes after posted messages, is never dispatched,
    // carries the exit code, and comes once.
    ASSERT_NE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE), 0);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    // WM_QUIT belongs to no window, so dispatching it reaches no procedure and g_seen stays empty.
    DispatchMessageA(&msg);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE), 0);

    EXPECT_EQ(PostMessageA(reinterpret_cast<HWND>(0x1234), WM_USER, 0, 0), 0) << "not a window";
}

TEST_F(RecordingWindow, DispatchCallsTheClassProcedureAndTheDefaultCloseDestroys)
{
    ASSERT_NE(PostMessageA(window, WM_CLOSE, 0, 0), 0);
    MSG msg{};
    ASSERT_NE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE), 0);
    DispatchMessageA(&msg);
    // Exactly one entry: the dispatch reached recordingProc once. The procedure answers WM_CLOSE
    // itself without passing it on, which is why the window is still there on the next line.
    ASSERT_EQ(g_seen, std::vector<UINT>{WM_CLOSE});
    EXPECT_NE(IsWindow(window), 0);

    // Calls the default procedure directly, going round recordingProc's handling of WM_CLOSE. The
    // default destroys the window, and the WM_DESTROY this sends does go through recordingProc, so
    // it turns up in g_seen.
    EXPECT_EQ(DefWindowProcA(window, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(seen(WM_DESTROY));
    EXPECT_EQ(IsWindow(window), 0);
}

