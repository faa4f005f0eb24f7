// The system keyboard through DirectInput: created at start-up, read as a
// 256-byte snapshot by the controls, released with the game.
#pragma once

#include <dinput.h>

class KeyboardDevice {
public:
    IDirectInputDevice8A* inputDevice = nullptr;
    IDirectInput8A* directInput = nullptr;

    KeyboardDevice() = default;
    KeyboardDevice(const KeyboardDevice&) = delete;
    KeyboardDevice& operator=(const KeyboardDevice&) = delete;
    ~KeyboardDevice() { release(); }

    HRESULT create(HWND window);
    void release();
};
