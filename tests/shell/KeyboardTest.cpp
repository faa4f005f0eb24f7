// The keyboard layer against real key events from xdotool on a real X
// server: held keys, taps between reads, the whole key map, focus loss and
// return. (The interface's rules and counts are in tests/api.)
#include <gtest/gtest.h>

#include <dinput.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ShellFixture.h"
#include "platform/KeyboardDevice.h"

namespace {

int g_closeRequests = 0;

LRESULT CALLBACK markerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        ++g_closeRequests;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class KeyboardOnAWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = markerProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "Keyboard Test";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        window = CreateWindowExA(0, "Keyboard Test", "Korvane 3D", WS_SYSMENU, 0, 0, 750, 600, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        SetFocus(window);
        ASSERT_EQ(keyboard.create(window), DI_OK) << "the window has the focus, so Acquire succeeds";
    }

    void TearDown() override
    {
        keyboard.release();
        if (other)
            DestroyWindow(other);
        DestroyWindow(window);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        UnregisterClassA("Keyboard Test", GetModuleHandleA(nullptr));
    }

    // Every key event xdotool made before this call has reached SDL once
    // the window's close request, sent after them, has come through.
    void syncInput()
    {
        const int before = g_closeRequests;
        ASSERT_TRUE(sendCloseRequest("Korvane 3D"));
        ASSERT_TRUE(pumpUntil([&] { return g_closeRequests > before; }));
    }

    HRESULT read(BYTE (&keys)[256]) { return keyboard.inputDevice->GetDeviceState(256, keys); }

    static std::vector<int> downKeys(const BYTE (&keys)[256])
    {
        std::vector<int> down;
        for (int k = 0; k < 256; ++k)
            if (keys[k] & 0x80)
                down.push_back(k);
        return down;
    }

    HWND window = nullptr;
    HWND other = nullptr;
    KeyboardDevice keyboard;
};

}  // namespace

TEST_F(KeyboardOnAWindow, AHeldKeyReadsAsDownInEverySnapshot)
{
    ASSERT_TRUE(xdotool("keydown space"));
    syncInput();
    BYTE keys[256];
    for (int pass = 0; pass < 20; ++pass) {
        ASSERT_EQ(read(keys), DI_OK);
        EXPECT_EQ(downKeys(keys), std::vector<int>{DIK_SPACE}) << "pass " << pass;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    }
    ASSERT_TRUE(xdotool("keyup space"));
    syncInput();
    ASSERT_EQ(read(keys), DI_OK);
    EXPECT_TRUE(downKeys(keys).empty());
}

TEST_F(KeyboardOnAWindow, ATapBetweenTwoReadsIsNotSeen)
{
    BYTE keys[256];
    ASSERT_EQ(read(keys), DI_OK);
    EXPECT_TRUE(downKeys(keys).empty());

    // Pressed and released before the next read: a read gives the keys down
    // at that moment, so twenty quick taps move the ship no step.
    for (int tap = 0; tap < 20; ++tap)
        ASSERT_TRUE(xdotool("key Right"));
    syncInput();
    ASSERT_EQ(read(keys), DI_OK);
    EXPECT_TRUE(downKeys(keys).empty());
}

TEST_F(KeyboardOnAWindow, CursorBlockKeypadAndRightHandKeysKeepTheirOwnCodes)
{
    struct Case {
        const char* keysym;
        int dik;
    };
    // Num Lock is off on Xvfb, so the keypad keys send their cursor keysyms.
    // (xdotool also presses the left key for a right-hand modifier, so
    // those are left out.)
    const std::vector<Case> cases = {
        {"Up", DIK_UP},           {"KP_Up", DIK_NUMPAD8},       {"Left", DIK_LEFT},
        {"KP_Left", DIK_NUMPAD4}, {"Right", DIK_RIGHT},         {"KP_Right", DIK_NUMPAD6},
        {"Down", DIK_DOWN},       {"KP_Down", DIK_NUMPAD2},     {"Return", DIK_RETURN},
        {"KP_Enter", DIK_NUMPADENTER}, {"Prior", DIK_PRIOR},     {"KP_Prior", DIK_NUMPAD9},
        {"Escape", DIK_ESCAPE},   {"space", DIK_SPACE},         {"a", DIK_A},
        {"z", DIK_Z},             {"1", DIK_1},                 {"F12", DIK_F12},
        {"Home", DIK_HOME},       {"KP_Home", DIK_NUMPAD7},     {"Delete", DIK_DELETE},
        {"KP_Divide", DIK_DIVIDE}, {"slash", DIK_SLASH},        {"Insert", DIK_INSERT},
        {"KP_Insert", DIK_NUMPAD0}, {"Control_L", DIK_LCONTROL},
    };
    BYTE keys[256];
    for (const Case& c : cases) {
        ASSERT_TRUE(xdotool(std::string("keydown ") + c.keysym)) << c.keysym;
        syncInput();
        ASSERT_EQ(read(keys), DI_OK);
        EXPECT_EQ(downKeys(keys), std::vector<int>{c.dik}) << c.keysym;
        ASSERT_TRUE(xdotool(std::string("keyup ") + c.keysym));
        syncInput();
        ASSERT_EQ(read(keys), DI_OK);
        EXPECT_TRUE(downKeys(keys).empty()) << c.keysym << " released";
    }
}

TEST_F(KeyboardOnAWindow, FocusLostFailsReadsUntilFocusIsBackAndAcquired)
{
    WNDCLASSA otherClass{};
    otherClass.lpfnWndProc = markerProc;
    otherClass.hInstance = GetModuleHandleA(nullptr);
    otherClass.lpszClassName = "Keyboard Test Other";
    RegisterClassA(&otherClass);
    other = CreateWindowExA(0, "Keyboard Test Other", "Other Window", WS_SYSMENU, 100, 100, 200, 200, nullptr,
                            nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    ShowWindow(other, SW_SHOW);

    const std::string main = std::to_string(xWindowTitled("Korvane 3D"));
    const std::string away = std::to_string(xWindowTitled("Other Window"));
    ASSERT_TRUE(xdotool("windowfocus --sync " + away));

    // Reads go on until the layer sees the focus go; then the first fails
    // with input lost and the later ones with not acquired.
    BYTE keys[256];
    HRESULT first = DI_OK;
    ASSERT_TRUE(pumpUntil([&] { return (first = read(keys)) != DI_OK; }));
    EXPECT_EQ(first, DIERR_INPUTLOST);
    EXPECT_EQ(read(keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(read(keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(keyboard.inputDevice->Acquire(), DIERR_OTHERAPPHASPRIO) << "not in the foreground";
    EXPECT_EQ(read(keys), DIERR_NOTACQUIRED);

    ASSERT_TRUE(xdotool("windowfocus --sync " + main));
    ASSERT_TRUE(pumpUntil([&] { return keyboard.inputDevice->Acquire() == DI_OK; }))
        << "Acquire never succeeded with the focus back";
    ASSERT_TRUE(xdotool("keydown a"));
    syncInput();
    ASSERT_EQ(read(keys), DI_OK);
    EXPECT_EQ(downKeys(keys), std::vector<int>{DIK_A});
    ASSERT_TRUE(xdotool("keyup a"));

    DestroyWindow(other);
    other = nullptr;
    UnregisterClassA("Keyboard Test Other", GetModuleHandleA(nullptr));
}

TEST_F(KeyboardOnAWindow, KeysPressedWhileUnacquiredAreNotReported)
{
    ASSERT_EQ(keyboard.inputDevice->Unacquire(), DI_OK);
    BYTE keys[256];
    EXPECT_EQ(read(keys), DIERR_NOTACQUIRED) << "unacquired by the program: no input-lost report";
    ASSERT_TRUE(xdotool("key b"));
    syncInput();
    ASSERT_EQ(keyboard.inputDevice->Acquire(), DI_OK);
    EXPECT_EQ(keyboard.inputDevice->Acquire(), DI_NOEFFECT);
    ASSERT_EQ(read(keys), DI_OK);
    EXPECT_TRUE(downKeys(keys).empty());
}

// Stand-in only: it reads the keyboard in the keyboard's own format alone,
// where the platform takes any data format the application describes.
TEST(DirectInputInterface, TheStandInTakesTheKeyboardFormatAlone)
{
    IDirectInput8A* input = nullptr;
    ASSERT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                 reinterpret_cast<void**>(&input), nullptr),
              DI_OK);
    IDirectInputDevice8A* device = nullptr;
    ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &device, nullptr), DI_OK);
    DIDATAFORMAT other = c_dfDIKeyboard;
    other.dwDataSize = 16;
    EXPECT_EQ(device->SetDataFormat(&other), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(input->Release(), 0u);
}
