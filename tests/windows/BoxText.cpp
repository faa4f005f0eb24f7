// Prints the text of the message box with the given caption, one line per
// static control, for the Windows tests (run under Wine beside the game).
// Exit code 1 while no such box is up.
#include <windows.h>

#include <cstdio>

namespace {

BOOL CALLBACK printStatic(HWND child, LPARAM)
{
    char kind[64] = {};
    GetClassNameA(child, kind, sizeof kind);
    if (lstrcmpiA(kind, "Static") == 0) {
        char text[1024] = {};
        if (GetWindowTextA(child, text, sizeof text) > 0)
            std::printf("%s\n", text);
    }
    return TRUE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: box_text CAPTION\n");
        return 2;
    }
    // "#32770" is the system's dialog box class, which message boxes are.
    HWND box = FindWindowA("#32770", argv[1]);
    if (!box)
        return 1;
    EnumChildWindows(box, printStatic, 0);
    std::fflush(stdout);
    return 0;
}
