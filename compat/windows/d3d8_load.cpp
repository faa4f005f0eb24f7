// The Windows build's Direct3DCreate8: the platform's d3d8.dll, loaded at
// the first call rather than by the program's imports, so that one choice
// can be made before it loads. Under Wine on a machine without a GPU its
// Direct3D draws with llvmpipe, and its command stream's thread, which
// waits for work by spinning, takes most of a core and leaves the game's
// frames late on a small machine. So the command stream is turned off for
// this program alone: Wine's per-program Direct3D value "csmt" = 0, read
// as its Direct3D loads, is written for the load and taken away after it,
// leaving the user's registry as it was. A csmt value of the user's own,
// for every program or for this one, is left to rule. On Windows nothing
// changes but when the DLL loads.
#include <windows.h>
#include <d3d8.h>

#include <cwchar>

namespace {

bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool keyExists(const wchar_t* key)
{
    HKEY opened;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

bool hasValue(const wchar_t* key, const wchar_t* name)
{
    HKEY opened;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    const bool found = RegQueryValueExW(opened, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(opened);
    return found;
}

// Wine's keys for this program, named by its file name.
struct ProgramKeys {
    wchar_t program[MAX_PATH + 32];
    wchar_t direct3d[MAX_PATH + 48];
};

bool programKeys(ProgramKeys& keys)
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            name = p + 1;
    std::swprintf(keys.program, sizeof keys.program / sizeof keys.program[0], L"Software\\Wine\\AppDefaults\\%ls",
                  name);
    std::swprintf(keys.direct3d, sizeof keys.direct3d / sizeof keys.direct3d[0], L"%ls\\Direct3D", keys.program);
    return true;
}

const wchar_t kCommandStream[] = L"csmt";

// What was written for the load, to take away after it.
struct Written {
    bool value = false, direct3dKey = false, programKey = false;
};

Written commandStreamOff(const ProgramKeys& keys)
{
    Written written;
    if (hasValue(L"Software\\Wine\\Direct3D", kCommandStream) || hasValue(keys.direct3d, kCommandStream))
        return written;
    const bool hadProgram = keyExists(keys.program), hadDirect3d = keyExists(keys.direct3d);
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, keys.direct3d, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return written;
    written.direct3dKey = !hadDirect3d;
    written.programKey = !hadProgram;
    const DWORD off = 0;
    written.value = RegSetValueExW(key, kCommandStream, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off),
                                   sizeof off) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

void takeAway(const ProgramKeys& keys, const Written& written)
{
    if (written.value) {
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, keys.direct3d, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, kCommandStream);
            RegCloseKey(key);
        }
    }
    // Only keys this load made, and only while nothing else is in them.
    if (written.direct3dKey)
        RegDeleteKeyW(HKEY_CURRENT_USER, keys.direct3d);
    if (written.programKey)
        RegDeleteKeyW(HKEY_CURRENT_USER, keys.program);
}

using Create = IDirect3D8*(WINAPI*)(UINT);

Create loadCreate()
{
    ProgramKeys keys;
    const bool wine = underWine() && programKeys(keys);
    const Written written = wine ? commandStreamOff(keys) : Written{};
    // Found as the program's imports would find it (its own folder, then
    // the system's), so a d3d8.dll a player put beside it still serves.
    // Kept loaded for the life of the process.
    const HMODULE d3d8 = LoadLibraryW(L"d3d8.dll");
    if (wine)
        takeAway(keys, written);
    if (!d3d8)
        return nullptr;
    return reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(d3d8, "Direct3DCreate8")));
}

}  // namespace

IDirect3D8* WINAPI Direct3DCreate8(UINT sdkVersion)
{
    static const Create create = loadCreate();
    return create ? create(sdkVersion) : nullptr;
}
