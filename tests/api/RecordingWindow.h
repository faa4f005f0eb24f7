// A window class whose procedure records every message, and a fixture with
// one window of it: for the tests of the window layer's message rules, on
// the stand-in and on the platform alike.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

inline std::vector<UINT> g_seen;
inline bool g_aliveDuringDestroy = false;

// Records every message; keeps WM_CLOSE from the default procedure so a
// close request can serve as a marker.
inline LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_seen.push_back(message);
    if (message == WM_DESTROY)
        g_aliveDuringDestroy = IsWindow(window) != 0;
    if (message == WM_CLOSE)
        return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

inline WNDCLASSA recordingClass(const char* name)
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = recordingProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = name;
    return windowClass;
}

inline bool seen(UINT message)
{
    for (UINT m : g_seen)
        if (m == message)
            return true;
    return false;
}

// Empties the queue without dispatching, as a test's clean slate.
inline void drainQueue()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        if (message.message == WM_PAINT)
            DefWindowProcA(message.hwnd, WM_PAINT, 0, 0);
}

class RecordingWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        const WNDCLASSA windowClass = recordingClass("Recording");
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        window = CreateWindowExA(0, "Recording", "Recording", WS_SYSMENU, 0, 0, 320, 240, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        drainQueue();
        g_seen.clear();
    }
    void TearDown() override
    {
        if (IsWindow(window))
            DestroyWindow(window);
        drainQueue();
        UnregisterClassA("Recording", GetModuleHandleA(nullptr));
    }
    HWND window = nullptr;
};

