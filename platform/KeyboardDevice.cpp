// Opens the system keyboard in the predefined 256-byte format, shared with
// other programs and read only while the window is in the foreground.
#include "platform/KeyboardDevice.h"

HRESULT KeyboardDevice::create(HWND window)
{
    DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                       reinterpret_cast<void**>(&directInput), nullptr);
    // A keyboard that cannot be had leaves inputDevice null; the controls
    // then read no keys rather than crash.
    if (!directInput)
        return DIERR_GENERIC;
    directInput->CreateDevice(GUID_SysKeyboard, &inputDevice, nullptr);
    if (!inputDevice)
        return DIERR_GENERIC;
    inputDevice->SetDataFormat(&c_dfDIKeyboard);
    inputDevice->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    return inputDevice->Acquire();
}

void KeyboardDevice::release()
{
    if (inputDevice) {
        inputDevice->Unacquire();
        inputDevice->Release();
        inputDevice = nullptr;
    }
    if (directInput) {
        directInput->Release();
        directInput = nullptr;
    }
}
