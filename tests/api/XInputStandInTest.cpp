// The stand-in's XInput on SDL's virtual joysticks, no device needed: slots
// given as controllers come and kept until they go, every button and axis
// where the platform puts it, the packet number, and a load that is counted.
#include <gtest/gtest.h>

#include <windows.h>
#include <xinput.h>

#include <SDL.h>

#include <vector>

namespace {

class VirtualPads : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = LoadLibraryA("xinput1_4.dll");
        ASSERT_NE(library, nullptr);
    }

    void TearDown() override
    {
        for (SDL_Joystick* joystick : joysticks)
            SDL_JoystickClose(joystick);
        while (SDL_NumJoysticks() > 0)
            SDL_JoystickDetachVirtual(0);
        EXPECT_TRUE(FreeLibrary(library));
    }

    // A virtual game controller attached and opened here to move its
    // buttons and axes; gives its SDL handle.
    SDL_Joystick* attach()
    {
        const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                     SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(device, 0) << SDL_GetError();
        SDL_Joystick* joystick = SDL_JoystickOpen(device);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        joysticks.push_back(joystick);
        return joystick;
    }

    void detach(SDL_Joystick* joystick)
    {
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        std::erase(joysticks, joystick);
        for (int device = 0; device < SDL_NumJoysticks(); ++device)
            if (SDL_JoystickGetDeviceInstanceID(device) == id)
                SDL_JoystickDetachVirtual(device);
    }

    static bool connected(DWORD slot)
    {
        XINPUT_STATE state{};
        return XInputGetState(slot, &state) == ERROR_SUCCESS;
    }

    static XINPUT_STATE stateOf(DWORD slot)
    {
        XINPUT_STATE state{};
        EXPECT_EQ(XInputGetState(slot, &state), static_cast<DWORD>(ERROR_SUCCESS)) << "slot " << slot;
        return state;
    }

    HMODULE library = nullptr;
    std::vector<SDL_Joystick*> joysticks;
};

}  // namespace

TEST_F(VirtualPads, ControllersTakeTheFirstFreeSlotAndKeepIt)
{
    for (DWORD slot = 0; slot < XUSER_MAX_COUNT; ++slot)
        EXPECT_FALSE(connected(slot));

    SDL_Joystick* first = attach();
    SDL_Joystick* second = attach();
    EXPECT_TRUE(connected(0));
    EXPECT_TRUE(connected(1));
    EXPECT_FALSE(connected(2));

    // Told apart: each slot reads its own controller.
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_A, 1);
    EXPECT_EQ(stateOf(0).Gamepad.wButtons, 0);
    EXPECT_EQ(stateOf(1).Gamepad.wButtons, XINPUT_GAMEPAD_A);

    // Pulled out, the first's slot empties and the second keeps its own;
    // the next one plugged in fills the gap.
    detach(first);
    EXPECT_FALSE(connected(0));
    EXPECT_EQ(stateOf(1).Gamepad.wButtons, XINPUT_GAMEPAD_A);
    SDL_Joystick* third = attach();
    SDL_JoystickSetVirtualButton(third, SDL_CONTROLLER_BUTTON_B, 1);
    EXPECT_EQ(stateOf(0).Gamepad.wButtons, XINPUT_GAMEPAD_B);
    EXPECT_EQ(stateOf(1).Gamepad.wButtons, XINPUT_GAMEPAD_A);

    // A fifth controller finds no slot until one is free.
    attach();
    attach();
    SDL_Joystick* fifth = attach();
    SDL_JoystickSetVirtualButton(fifth, SDL_CONTROLLER_BUTTON_Y, 1);
    for (DWORD slot = 0; slot < XUSER_MAX_COUNT; ++slot)
        EXPECT_EQ(stateOf(slot).Gamepad.wButtons & XINPUT_GAMEPAD_Y, 0) << "slot " << slot;
    detach(third);
    EXPECT_EQ(stateOf(0).Gamepad.wButtons, XINPUT_GAMEPAD_Y);
}

TEST_F(VirtualPads, ButtonsAndAxesReadAsThePlatformGivesThem)
{
    SDL_Joystick* pad = attach();
    struct ButtonCase {
        SDL_GameControllerButton button;
        WORD bit;
    };
    const ButtonCase buttons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
        {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
        {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
        {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
        {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
        {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0},  // the platform keeps it to itself
    };
    for (const ButtonCase& c : buttons) {
        SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.button));
        SDL_JoystickSetVirtualButton(pad, c.button, 1);
        EXPECT_EQ(stateOf(0).Gamepad.wButtons, c.bit);
        SDL_JoystickSetVirtualButton(pad, c.button, 0);
    }

    // SDL's vertical axes grow downwards, the platform's upwards; triggers
    // are a byte.
    struct AxisCase {
        SDL_GameControllerAxis axis;
        Sint16 value;
        SHORT XINPUT_GAMEPAD::*thumb;
        SHORT expected;
    };
    const AxisCase axes[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, 20000, &XINPUT_GAMEPAD::sThumbLX, 20000},
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, &XINPUT_GAMEPAD::sThumbLX, -32768},
        {SDL_CONTROLLER_AXIS_LEFTY, -20000, &XINPUT_GAMEPAD::sThumbLY, 20000},
        {SDL_CONTROLLER_AXIS_LEFTY, -32768, &XINPUT_GAMEPAD::sThumbLY, 32767},
        {SDL_CONTROLLER_AXIS_LEFTY, 32767, &XINPUT_GAMEPAD::sThumbLY, -32767},
        {SDL_CONTROLLER_AXIS_RIGHTX, -1234, &XINPUT_GAMEPAD::sThumbRX, -1234},
        {SDL_CONTROLLER_AXIS_RIGHTY, 1234, &XINPUT_GAMEPAD::sThumbRY, -1234},
    };
    for (const AxisCase& c : axes) {
        SCOPED_TRACE(SDL_GameControllerGetStringForAxis(c.axis));
        SDL_JoystickSetVirtualAxis(pad, c.axis, c.value);
        const XINPUT_GAMEPAD got = stateOf(0).Gamepad;
        EXPECT_EQ(got.*c.thumb, c.expected) << c.value;
        SDL_JoystickSetVirtualAxis(pad, c.axis, 0);
    }
    // A virtual trigger's raw axis runs over the whole range, rest at its
    // bottom: pressed fully, half and not at all.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    XINPUT_GAMEPAD triggers = stateOf(0).Gamepad;
    EXPECT_EQ(triggers.bLeftTrigger, 255);
    EXPECT_EQ(triggers.bRightTrigger, 127);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    triggers = stateOf(0).Gamepad;
    EXPECT_EQ(triggers.bLeftTrigger, 0);
}

TEST_F(VirtualPads, ThePacketNumberMovesOnlyWhenTheStateDoes)
{
    SDL_Joystick* pad = attach();
    const DWORD first = stateOf(0).dwPacketNumber;
    EXPECT_EQ(stateOf(0).dwPacketNumber, first);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    const DWORD pressed = stateOf(0).dwPacketNumber;
    EXPECT_NE(pressed, first);
    EXPECT_EQ(stateOf(0).dwPacketNumber, pressed);
}

TEST_F(VirtualPads, RefusedArgumentsAndACountedLoad)
{
    XINPUT_STATE state{};
    EXPECT_EQ(XInputGetState(XUSER_MAX_COUNT, &state), static_cast<DWORD>(ERROR_BAD_ARGUMENTS));
    attach();
    EXPECT_EQ(XInputGetState(0, nullptr), static_cast<DWORD>(ERROR_BAD_ARGUMENTS));

    // A second load is counted: its free leaves the DLL, and its pads, there.
    HMODULE again = LoadLibraryA("XInput1_4");
    EXPECT_EQ(again, library);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_TRUE(connected(0));
    EXPECT_NE(GetProcAddress(library, "XInputGetState"), nullptr);
    EXPECT_EQ(GetProcAddress(library, reinterpret_cast<LPCSTR>(2)), nullptr) << "no ordinals";
    EXPECT_EQ(LoadLibraryA("C:\\Windows\\System32\\xinput1_4.dll"), nullptr) << "built in: no folders";
}
