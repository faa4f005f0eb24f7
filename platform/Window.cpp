// The game's window: its class and creation, its window procedure, its
// destruction at the end of the run, and the one fatal path of start-up.
#include "platform/Window.h"

#include <cstdlib>

#include "game/Game.h"
#include "game/Globals.h"
#include "platform/Resources.h"

namespace {

const char* const kClassName = "GX Class";
const char* const kTitle = "Korvane 3D";
const UINT kWarningFlags = MB_ICONERROR | MB_TOPMOST;

}  // namespace

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_PAINT: {
        // Only validates: the picture comes from the device's Present.
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_CLOSE:
        // The loop ends after its pass; the window goes in destroyWindow.
        g_quitRequested = 1;
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

void Game::createWindow()
{
    WNDCLASSA windowClass;
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = windowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    // The program's own icon from its resources, so the title bar and the
    // taskbar show the ship; the system's stock icon where it has none (the
    // Linux build has no resources).
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(KORVANE_ICON_RESOURCE));
    if (!windowClass.hIcon)
        windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kClassName;
    if (RegisterClassA(&windowClass) == 0)
        fatalError("Error registering window class");

    window = CreateWindowExA(0, kClassName, kTitle, WS_SYSMENU, 0, 0, kWindowWidth, kWindowHeight, nullptr, nullptr, instance,
                             nullptr);
    if (!window)
        fatalError("Error creating window");

    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetFocus(window);
}

BOOL Game::destroyWindow()
{
    if (window) {
        if (DestroyWindow(window)) {
            // Also takes out the quit message WM_DESTROY posted.
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
        } else {
            OutputDebugStringA("Failed to DestroyWindow\n");
            MessageBoxA(nullptr, "Destroy Window Failed", kTitle, kWarningFlags);
        }
        window = nullptr;
    }
    const BOOL unregistered = UnregisterClassA(kClassName, instance);
    if (!unregistered) {
        OutputDebugStringA("Failed to Unregister Window\n");
        MessageBoxA(nullptr, "Unregister Failed", kTitle, kWarningFlags);
    }
    return unregistered;
}

void Game::fatalError(const char* message)
{
    // What exists goes: the assets a failed load leaves (they hold the
    // device), then as at the end of a run: device, Direct3D, window.
    releaseAssets();
    shutDown();
    OutputDebugStringA(message);
    OutputDebugStringA("\n");
    MessageBoxA(nullptr, message, kTitle, MB_OK);
    std::exit(5);
}
