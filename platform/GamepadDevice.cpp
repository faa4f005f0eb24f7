// Finds XInput among the DLLs the platform has carried (the newest first)
// and reads the four user slots: the ones known to hold a controller every
// pass, the empty ones once in kEmptySlotPasses.
#include "platform/GamepadDevice.h"

namespace {

const char* const kLibraries[] = {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"};

}  // namespace

void GamepadDevice::create()
{
    for (const char* name : kLibraries) {
        library = LoadLibraryA(name);
        if (library)
            break;
    }
    if (!library)
        return;
    getState = reinterpret_cast<XInputGetStateFunction>(
        reinterpret_cast<void*>(GetProcAddress(library, "XInputGetState")));
    if (!getState) {
        FreeLibrary(library);
        library = nullptr;
    }
}

// XInput stays loaded once found, for the life of the process, as the
// device's DLL does: Wine's XInput runs a thread of its own that can still
// be scheduled after the last FreeLibrary has unmapped the DLL, and then
// faults as the game ends (seen on a loaded two-core machine). The
// system unloads it with the process.
void GamepadDevice::release()
{
    getState = nullptr;
}

int GamepadDevice::read(XINPUT_GAMEPAD (&pads)[kSlots])
{
    if (!getState)
        return 0;
    // Counted down to the pass the empty slots are asked in: one in
    // kEmptySlotPasses, the first read included.
    const bool askEmpty = passesToEmptySlots <= 0;
    passesToEmptySlots = askEmpty ? kEmptySlotPasses - 1 : passesToEmptySlots - 1;

    int count = 0;
    for (DWORD slot = 0; slot < kSlots; ++slot) {
        if (!connected[slot] && !askEmpty)
            continue;
        XINPUT_STATE state{};
        connected[slot] = getState(slot, &state) == ERROR_SUCCESS;
        if (connected[slot])
            pads[count++] = state.Gamepad;
    }
    return count;
}
