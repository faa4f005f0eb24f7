// XInputGetState for headless runs: the test plugs pads into the four slots
// and sets what they hold; each slot counts how often it was asked.
#pragma once

#include <windows.h>
#include <xinput.h>

#include <array>

struct ScriptedGamepads {
    std::array<bool, XUSER_MAX_COUNT> plugged{};
    std::array<XINPUT_GAMEPAD, XUSER_MAX_COUNT> pads{};
    std::array<int, XUSER_MAX_COUNT> asked{};

    static ScriptedGamepads& current()
    {
        static ScriptedGamepads scripted;
        return scripted;
    }

    static DWORD WINAPI getState(DWORD slot, XINPUT_STATE* state)
    {
        ScriptedGamepads& s = current();
        if (slot >= XUSER_MAX_COUNT || !state)
            return ERROR_BAD_ARGUMENTS;
        ++s.asked[slot];
        if (!s.plugged[slot])
            return ERROR_DEVICE_NOT_CONNECTED;
        state->dwPacketNumber = 1;
        state->Gamepad = s.pads[slot];
        return ERROR_SUCCESS;
    }
};
