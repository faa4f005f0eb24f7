// XInput on SDL2's game controllers: XInputGetState for the four user slots,
// answering to the names of the platform's XInput DLLs. Controllers take the
// first free slot as SDL lists them and keep it until pulled out. Only the
// state: no vibration, capabilities, battery or keystrokes.
#include <xinput.h>

#include <SDL.h>

#include <cstring>

#include "compat_services.h"

namespace {

struct Slot {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    XINPUT_GAMEPAD last{};
    DWORD packet = 0;
};

Slot g_slots[XUSER_MAX_COUNT];
bool g_started = false;

struct ButtonBit {
    SDL_GameControllerButton button;
    WORD bit;
};
const ButtonBit kButtons[] = {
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
};

bool start()
{
    if (g_started)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        return false;
    // State is read when asked, as the platform's XInput has no events:
    // nothing of it is queued for a message loop to drain.
    SDL_GameControllerEventState(SDL_IGNORE);
    SDL_JoystickEventState(SDL_IGNORE);
    g_started = true;
    return true;
}

void letGo(Slot& slot)
{
    SDL_GameControllerClose(slot.controller);
    slot = Slot{};
}

bool inASlot(SDL_JoystickID id)
{
    for (const Slot& slot : g_slots)
        if (slot.controller && slot.id == id)
            return true;
    return false;
}

// Reads the devices, lets go of the controllers pulled out and gives the
// new ones the first free slots.
void follow()
{
    SDL_GameControllerUpdate();
    for (Slot& slot : g_slots)
        if (slot.controller && !SDL_GameControllerGetAttached(slot.controller))
            letGo(slot);
    const int count = SDL_NumJoysticks();
    for (int device = 0; device < count; ++device) {
        if (!SDL_IsGameController(device) || inASlot(SDL_JoystickGetDeviceInstanceID(device)))
            continue;
        Slot* free = nullptr;
        for (Slot& slot : g_slots)
            if (!slot.controller) {
                free = &slot;
                break;
            }
        if (!free)
            return;
        if ((free->controller = SDL_GameControllerOpen(device)))
            free->id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(free->controller));
    }
}

// SDL's vertical axes grow downwards, the platform's upwards.
SHORT upwards(Sint16 value)
{
    return value == -32768 ? SHORT(32767) : SHORT(-value);
}

BYTE trigger(Sint16 value)
{
    return value <= 0 ? 0 : BYTE(value * 255 / 32767);
}

XINPUT_GAMEPAD padOf(SDL_GameController* controller)
{
    XINPUT_GAMEPAD pad{};
    for (const ButtonBit& b : kButtons)
        if (SDL_GameControllerGetButton(controller, b.button))
            pad.wButtons |= b.bit;
    pad.bLeftTrigger = trigger(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    pad.bRightTrigger = trigger(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    pad.sThumbLX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    pad.sThumbLY = upwards(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    pad.sThumbRX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
    pad.sThumbRY = upwards(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    return pad;
}

void unload()
{
    if (!g_started)
        return;
    for (Slot& slot : g_slots)
        if (slot.controller)
            letGo(slot);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    g_started = false;
}

FARPROC find(const char* procName)
{
    if (std::strcmp(procName, "XInputGetState") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&XInputGetState));
    return nullptr;
}

const char* const kFileNames[] = {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll", nullptr};
// Loading starts SDL's controllers, so the first read does not wait for it.
void load()
{
    start();
}

const CompatModule kModule = {kFileNames, find, load, unload};
const bool g_registered = (compatRegisterModule(kModule), true);

}  // namespace

DWORD WINAPI XInputGetState(DWORD userIndex, XINPUT_STATE* state)
{
    if (userIndex >= XUSER_MAX_COUNT || !state)
        return ERROR_BAD_ARGUMENTS;
    if (!start())
        return ERROR_DEVICE_NOT_CONNECTED;
    follow();
    Slot& slot = g_slots[userIndex];
    if (!slot.controller)
        return ERROR_DEVICE_NOT_CONNECTED;
    const XINPUT_GAMEPAD pad = padOf(slot.controller);
    if (std::memcmp(&pad, &slot.last, sizeof(pad)) != 0) {
        slot.last = pad;
        ++slot.packet;
    }
    state->dwPacketNumber = slot.packet;
    state->Gamepad = pad;
    return ERROR_SUCCESS;
}
