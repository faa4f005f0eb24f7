// LoadLibraryA, GetProcAddress and FreeLibrary over the table of the
// stand-in's built-in DLLs. Nothing is read from disk: a name the table does
// not hold is a module that is not there.
#include <windows.h>

#include <strings.h>

#include <cstring>
#include <string>

#include "compat_services.h"

namespace {

struct Loaded {
    const CompatModule* module = nullptr;
    int loads = 0;
};

// Filled before main by static objects; a fixed array, so handles (the
// entries' addresses) never move.
const int kMaxModules = 8;
Loaded g_modules[kMaxModules];
int g_moduleCount = 0;

bool answersTo(const CompatModule& module, const char* fileName)
{
    // The platform adds ".dll" to a name that has no extension.
    std::string wanted = fileName;
    if (wanted.find('.') == std::string::npos)
        wanted += ".dll";
    for (const char* const* name = module.fileNames; *name; ++name)
        if (strcasecmp(*name, wanted.c_str()) == 0)
            return true;
    return false;
}

Loaded* entry(HMODULE module)
{
    for (int i = 0; i < g_moduleCount; ++i)
        if (reinterpret_cast<HMODULE>(&g_modules[i]) == module)
            return &g_modules[i];
    return nullptr;
}

}  // namespace

void compatRegisterModule(const CompatModule& module)
{
    if (g_moduleCount < kMaxModules)
        g_modules[g_moduleCount++].module = &module;
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName)
{
    if (!fileName || !*fileName || std::strpbrk(fileName, "/\\"))
        return nullptr;
    for (int i = 0; i < g_moduleCount; ++i) {
        if (answersTo(*g_modules[i].module, fileName)) {
            if (g_modules[i].loads++ == 0 && g_modules[i].module->load)
                g_modules[i].module->load();
            return reinterpret_cast<HMODULE>(&g_modules[i]);
        }
    }
    return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName)
{
    Loaded* loaded = entry(module);
    // A value below 65536 is an ordinal, which no built-in DLL exports.
    if (!loaded || loaded->loads == 0 || reinterpret_cast<std::uintptr_t>(procName) < 0x10000)
        return nullptr;
    return loaded->module->find(procName);
}

BOOL WINAPI FreeLibrary(HMODULE module)
{
    Loaded* loaded = entry(module);
    if (!loaded || loaded->loads == 0)
        return FALSE;
    if (--loaded->loads == 0 && loaded->module->unload)
        loaded->module->unload();
    return TRUE;
}
