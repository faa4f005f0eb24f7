// Game controllers through XInput, loaded at run time: a system without its
// DLL plays with the keyboard alone. Created at start-up beside the keyboard,
// read once a pass by the controls, released with the game (the DLL itself
// stays loaded until the process ends).
#pragma once

#include <windows.h>
#include <xinput.h>

typedef DWORD(WINAPI* XInputGetStateFunction)(DWORD userIndex, XINPUT_STATE* state);

class GamepadDevice {
public:
    static constexpr int kSlots = XUSER_MAX_COUNT;
    // An empty slot is asked again after this many passes (a second at the
    // designed pace): asking an empty slot costs the platform time, so a
    // controller plugged in is taken within a second, not at once.
    static constexpr int kEmptySlotPasses = 60;

    HMODULE library = nullptr;
    // Null when no XInput DLL was found; every read then gives no pads.
    XInputGetStateFunction getState = nullptr;
    bool connected[kSlots] = {};
    int passesToEmptySlots = 0;

    GamepadDevice() = default;
    GamepadDevice(const GamepadDevice&) = delete;
    GamepadDevice& operator=(const GamepadDevice&) = delete;
    ~GamepadDevice() { release(); }

    void create();
    void release();
    // The pads connected now, in slot order, into pads; gives how many.
    int read(XINPUT_GAMEPAD (&pads)[kSlots]);
};
