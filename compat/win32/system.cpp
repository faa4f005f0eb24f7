// Stock resources, the module handle, debugger output, message boxes and
// the environment. Cursors and brushes are tokens: nothing is drawn with
// them. Debugger output goes to standard error.
#include <windows.h>

#include <SDL.h>

#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "own_thread.h"
#include "win32_state.h"

namespace {

struct Token {
    int id;
};
Token g_module{0};
Token g_cursor{2};
Token g_brushes[6] = {{10}, {11}, {12}, {13}, {14}, {15}};

// COMPAT_UNATTENDED=1 says nobody is there to answer a box.
bool unattended()
{
    const char* value = std::getenv("COMPAT_UNATTENDED");
    return value && std::strcmp(value, "1") == 0;
}

bool displayPresent()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wayland || !*wayland))
        return false;
    // A run that asked for SDL's invisible drivers has no screen either.
    if (win32::videoReady()) {
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
            return false;
    }
    return true;
}

struct Button {
    int id;
    const char* text;
};

std::vector<Button> buttonsFor(UINT type)
{
    switch (type & 0xF) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "Yes"}, {IDNO, "No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
    }
}

Uint32 iconFlags(UINT type)
{
    switch (type & 0xF0) {
    case MB_ICONERROR: return SDL_MESSAGEBOX_ERROR;
    case MB_ICONWARNING: return SDL_MESSAGEBOX_WARNING;
    case MB_ICONQUESTION:
    case MB_ICONINFORMATION: return SDL_MESSAGEBOX_INFORMATION;
    default: return 0;
    }
}

// The process's children by process id, read from /proc.
std::set<pid_t> childProcesses()
{
    std::set<pid_t> children;
    const pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (!proc)
        return children;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (name) state ppid ...; the name may hold spaces and brackets.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == self)
            children.insert(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return children;
}

// SDL shows its box from a process of its own and waits for it. The box is
// shown from a helper thread here, so that a SIGTERM, SIGINT or SIGHUP
// meanwhile can end the box's process: the box goes from the screen and the
// call returns as if answered. Returns false when a signal closed it.
bool showBoxUnlessSignalled(const SDL_MessageBoxData& box, int& pressed, int& status)
{
    int done[2];
    if (pipe(done) != 0) {
        status = SDL_ShowMessageBox(&box, &pressed);
        return true;
    }
    const std::set<pid_t> before = childProcesses();
    // The signals go to this thread, which is waiting for them.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    compat::OwnThread shower;
    const bool started = shower.start([&] {
        status = SDL_ShowMessageBox(&box, &pressed);
        const char byte = 1;
        while (write(done[1], &byte, 1) < 0 && errno == EINTR) {
        }
    });
    if (!started) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        close(done[0]);
        close(done[1]);
        // No thread to be had: shown here, and only a second signal ends it.
        status = SDL_ShowMessageBox(&box, &pressed);
        return true;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    bool closedBySignal = false;
    for (;;) {
        pollfd answer{done[0], POLLIN, 0};
        if (poll(&answer, 1, 100) > 0)
            break;
        if (!win32::closeSignalPending())
            continue;
        // Until the box's process is gone: it may not have been made yet.
        closedBySignal = true;
        for (pid_t child : childProcesses())
            if (!before.count(child))
                kill(child, SIGKILL);
    }
    shower.join();
    close(done[0]);
    close(done[1]);
    return !closedBySignal;
}

}  // namespace

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    if (instance || name != IDC_ARROW)
        return nullptr;
    return reinterpret_cast<HCURSOR>(&g_cursor);
}

HGDIOBJ WINAPI GetStockObject(int object)
{
    if (object < 0 || object > BLACK_BRUSH + 1)
        return nullptr;
    return &g_brushes[object];
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    // The program is the only module.
    return moduleName ? nullptr : reinterpret_cast<HMODULE>(&g_module);
}

void WINAPI OutputDebugStringA(LPCSTR text)
{
    if (!text)
        return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    if (!caption)
        caption = "Error";
    if (!text)
        text = "";
    const std::size_t length = std::strlen(text);
    std::fprintf(stderr, "[message box] %s: %s%s", caption, text,
                 length && text[length - 1] == '\n' ? "" : "\n");
    std::fflush(stderr);

    const std::vector<Button> buttons = buttonsFor(type);
    // As if the default button were pressed: nobody is there to answer, or
    // a signal already asked the program to close.
    if (unattended() || !displayPresent() || win32::closeSignalPending())
        return buttons.front().id;

    std::vector<SDL_MessageBoxButtonData> sdlButtons;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        Uint32 flags = 0;
        if (i == 0)
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons[i].id == IDCANCEL || buttons.size() == 1)
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        sdlButtons.push_back({flags, buttons[i].id, buttons[i].text});
    }
    const SDL_MessageBoxData box{iconFlags(type), nullptr, caption, text, static_cast<int>(sdlButtons.size()),
                                 sdlButtons.data(), nullptr};
    int pressed = 0;
    int status = 0;
    if (!showBoxUnlessSignalled(box, pressed, status))
        return buttons.front().id;
    if (status != 0)
        return 0;
    // Closing the box without a button counts as its escape button.
    if (pressed < 0)
        return buttons.size() == 1 ? IDOK : IDCANCEL;
    return pressed;
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size)
{
    const char* value = name ? std::getenv(name) : nullptr;
    if (!value)
        return 0;
    const std::size_t length = std::strlen(value);
    if (!buffer || length >= size)
        return static_cast<DWORD>(length + 1);
    std::memcpy(buffer, value, length + 1);
    return static_cast<DWORD>(length);
}
