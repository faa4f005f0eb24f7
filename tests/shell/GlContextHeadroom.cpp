// The window layer's GL context made for a fresh window with only so much
// address space left beyond what the process holds just before: prints
// "made" when it was, else the layer has said why on standard error.
// Usage: gl_context_headroom KILOBYTES
#include <windows.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "compat_services.h"

namespace {

LRESULT CALLBACK plainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// The process's address space now, in bytes, from /proc.
unsigned long long addressSpace()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const unsigned long long headroom = std::strtoull(argv[1], nullptr, 10) * 1024;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = plainProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "Headroom";
    if (!RegisterClassA(&windowClass))
        return 3;
    HWND window = CreateWindowExA(0, "Headroom", "Headroom", WS_SYSMENU, 0, 0, 750, 600, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (!window)
        return 3;
    ShowWindow(window, SW_SHOW);
    const rlimit limit{addressSpace() + headroom, RLIM_INFINITY};
    if (limit.rlim_cur == headroom || setrlimit(RLIMIT_AS, &limit) != 0)
        return 4;
    if (compatCreateGlContext(window))
        std::puts("made");
    std::fflush(stdout);
    // Nothing is torn down under the limit.
    _exit(0);
}
