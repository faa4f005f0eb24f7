// What the controller API answers with no controller plugged in, on the
// stand-in and on the platform from this one source: the DLL found by the
// names the game tries, its one export, empty slots and refused slots.
// (Controllers plugged in are the stand-in's own test, on SDL's virtual
// joysticks.)
#include <gtest/gtest.h>

#include <windows.h>
#include <xinput.h>

namespace {

typedef DWORD(WINAPI* GetState)(DWORD, XINPUT_STATE*);

GetState getStateOf(HMODULE library)
{
    return reinterpret_cast<GetState>(reinterpret_cast<void*>(GetProcAddress(library, "XInputGetState")));
}

}  // namespace

TEST(ControllerInterface, TheDllIsFoundByEachNameTheGameTriesAndExportsItsState)
{
    for (const char* name : {"xinput1_4.dll", "XINPUT1_3.DLL", "xinput9_1_0.dll"}) {
        SCOPED_TRACE(name);
        HMODULE library = LoadLibraryA(name);
        ASSERT_NE(library, nullptr);
        EXPECT_NE(getStateOf(library), nullptr);
        EXPECT_EQ(GetProcAddress(library, "XInputNoSuchExport"), nullptr);
        EXPECT_TRUE(FreeLibrary(library));
    }
    EXPECT_EQ(LoadLibraryA("xinput0_0.dll"), nullptr);
}

TEST(ControllerInterface, WithNoControllerEverySlotIsEmptyAndTheFifthIsRefused)
{
    HMODULE library = LoadLibraryA("xinput1_4.dll");
    ASSERT_NE(library, nullptr);
    const GetState getState = getStateOf(library);
    ASSERT_NE(getState, nullptr);
    XINPUT_STATE state{};
    for (DWORD slot = 0; slot < XUSER_MAX_COUNT; ++slot)
        EXPECT_EQ(getState(slot, &state), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED)) << "slot " << slot;
    EXPECT_EQ(getState(XUSER_MAX_COUNT, &state), static_cast<DWORD>(ERROR_BAD_ARGUMENTS));
    EXPECT_TRUE(FreeLibrary(library));
}
