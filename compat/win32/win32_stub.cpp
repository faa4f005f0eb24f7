// Placeholder for the window layer until it lands; only the clock is real.
#include <windows.h>
#include <compat_hooks.h>

#include <chrono>

// Window, message, paint and GL calls give fixed answers and keep no state; registering a class or
// creating a window reports failure. The performance counter reads a steady clock, or the source
// held in this pointer when one is set, and the pointer is the only state shared between calls.
static LONGLONG (*g_counterSource)() = nullptr;

ATOM WINAPI RegisterClassA(const WNDCLASSA*) { return 0; }
BOOL WINAPI UnregisterClassA(LPCSTR, HINSTANCE) { return FALSE; }
HWND WINAPI CreateWindowExA(DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID) { return nullptr; }
BOOL WINAPI ShowWindow(HWND, int) { return FALSE; }
BOOL WINAPI UpdateWindow(HWND) { return FALSE; }
HWND WINAPI SetFocus(HWND) { return nullptr; }
BOOL WINAPI DestroyWindow(HWND) { return FALSE; }
BOOL WINAPI IsWindow(HWND) { return FALSE; }
BOOL WINAPI GetClientRect(HWND, LPRECT) { return FALSE; }
LRESULT WINAPI SendMessageA(HWND, UINT, WPARAM, LPARAM) { return 0; }
// FALSE means an empty queue, so a loop that drains messages ends at once; WM_QUIT never arrives,
// even after PostQuitMessage.
BOOL WINAPI PeekMessageA(LPMSG, HWND, UINT, UINT, UINT) { return FALSE; }
BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }
LRESULT WINAPI DispatchMessageA(const MSG*) { return 0; }
LRESULT WINAPI DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }
void WINAPI PostQuitMessage(int) {}
BOOL WINAPI PostMessageA(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
HDC WINAPI BeginPaint(HWND, LPPAINTSTRUCT) { return nullptr; }
BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }
HICON WINAPI LoadIconA(HINSTANCE, LPCSTR) { return nullptr; }
HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR) { return nullptr; }
HGDIOBJ WINAPI GetStockObject(int) { return nullptr; }
HMODULE WINAPI GetModuleHandleA(LPCSTR) { return nullptr; }
void WINAPI OutputDebugStringA(LPCSTR) {}
// Answers at once whatever buttons the type asks for, so a yes/no question gets neither IDYES nor
// IDNO.
int WINAPI MessageBoxA(HWND, LPCSTR, LPCSTR, UINT) { return IDOK; }

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    // Ticks are nanoseconds, so a difference of 16000000 is 0.016 s; a replacement source must
    // count in the same unit.
    frequency->QuadPart = 1000000000;
    return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (g_counterSource) {
        count->QuadPart = g_counterSource();
        return TRUE;
    }
    // The steady clock's starting point is arbitrary: only differences between readings mean
    // anything.
    count->QuadPart = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
    return TRUE;
}

// Takes effect at the next reading; null brings the steady clock back.
void compatSetPerformanceCounterSource(LONGLONG (*source)()) { g_counterSource = source; }

void* compatCreateGlContext(HWND) { return nullptr; }
bool compatMakeGlContextCurrent(HWND, void*) { return false; }
void compatDeleteGlContext(void*) {}
void compatSwapGlWindow(HWND) {}
bool compatSetSwapInterval(int) { return false; }
void* compatGetGlProcAddress(const char*) { return nullptr; }
