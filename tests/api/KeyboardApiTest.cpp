// What the input layer's calls answer, on the stand-in and on the platform
// from this one source: creation and its refusals, the keyboard's data
// format, cooperative levels and acquisition, identity and counts. (Real
// key events are the shell tests': they need xdotool and the stand-in's X.)
#include "ObjectIdentity.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <dinput.h>

// Walks DirectInput 8 through its COM calls and pins the exact code each one answers. An input
// object is created and makes a keyboard device, which goes from unconfigured through data format
// and cooperative level to acquired and back. The order of calls matters, because several of the
// expected answers depend on the state the earlier calls left. The second test hands both objects
// to checkInterfaces, which needs an object with one reference and leaves it with one, so the
// releases that follow must answer 0.
TEST(DirectInputInterface, CreationChecksItsArgumentsAndCountsReferences)
{
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    // Starts as a non-null marker, so the null check after the first refusal proves that the call
    // wrote to it. The marker is not an object and must not be called through.
    IDirectInput8A* input = reinterpret_cast<IDirectInput8A*>(0x1);
    EXPECT_EQ(DirectInput8Create(instance, 0x0700, IID_IDirectInput8A, reinterpret_cast<void**>(&input), nullptr),
              DIERR_BETADIRECTINPUTVERSION);
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(DirectInput8Create(instance, 0x0900, IID_IDirectInput8A, reinterpret_cast<void**>(&input), nullptr),
              DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(DirectInput8Create(instance, DIRECTINPUT_VERSION, GUID_SysKeyboard, reinterpret_cast<void**>(&input),
                                 nullptr),
              DIERR_NOINTERFACE);
    EXPECT_EQ(DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8A, nullptr, nullptr), E_POINTER);

    ASSERT_EQ(DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8A, reinterpret_cast<void**>(&input),
                                 nullptr),
              DI_OK);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->AddRef(), 2u);
    EXPECT_EQ(input->Release(), 1u);

    IDirectInputDevice8A* device = nullptr;
    EXPECT_EQ(input->CreateDevice(IID_IDirectInput8A, &device, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &device, nullptr), DI_OK);
    ASSERT_NE(device, nullptr);

    // Left unset, because only the answers of GetDeviceState are checked and the bytes are not
    // read.
    BYTE keys[256];
    EXPECT_EQ(device->Acquire(), DIERR_INVALIDPARAM) << "no data format yet";
    EXPECT_EQ(device->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(device->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    EXPECT_EQ(device->SetCooperativeLevel(reinterpret_cast<HWND>(0x1234), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
              E_HANDLE)
        << "the foreground needs a window";
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, DISCL_FOREGROUND | DISCL_BACKGROUND | DISCL_NONEXCLUSIVE),
              DIERR_INVALIDPARAM);
    // The background level needs no window and no focus.
    EXPECT_EQ(device->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    EXPECT_EQ(device->Acquire(), DI_OK);
    EXPECT_EQ(device->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
    // c_dfDIKeyboard describes 256 bytes, one for each key, so a buffer of 255 is refused even
    // though the device is acquired by now.
    EXPECT_EQ(device->GetDeviceState(255, keys), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->GetDeviceState(256, keys), DI_OK);
    EXPECT_EQ(device->Unacquire(), DI_OK);
    EXPECT_EQ(device->Unacquire(), DI_NOEFFECT);

    EXPECT_EQ(device->AddRef(), 2u);
    EXPECT_EQ(device->Release(), 1u);
    // A count above 0 here would mean that one of the calls before, refused or not, kept a
    // reference.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(input->Release(), 0u);
}

TEST(InputObjectRules, DirectInputAndKeyboard)
{
    IDirectInput8A* input = nullptr;
    ASSERT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IUnknown,
                                 reinterpret_cast<void**>(&input), nullptr),
              DI_OK)
        << "IUnknown is asked for as well as the object's own id";
    checkInterfaces(input, {&IID_IUnknown, &IID_IDirectInput8A}, IID_IDirectInputDevice8A, Rules::IdentityAloneOnWine);

    IDirectInputDevice8A* keyboard = nullptr;
    ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    // The foreign ids are crossed: the input object must refuse the device's interface, and the
    // keyboard the input object's.
    checkInterfaces(keyboard, {&IID_IUnknown, &IID_IDirectInputDevice8A}, IID_IDirectInput8A,
                    Rules::IdentityAloneOnWine);
    EXPECT_EQ(keyboard->Release(), 0u);
    EXPECT_EQ(input->Release(), 0u);

    // Points at itself only to be non-null; starting from null, the check below would pass even if
    // the refusal left it alone.
    void* refused = &refused;
    EXPECT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInputDevice8A, &refused,
                                 nullptr),
              DIERR_NOINTERFACE);
    EXPECT_EQ(refused, nullptr);
}

