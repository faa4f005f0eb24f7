// Prints the text of the dialog (a message box, an installer's page) with the
// given caption (or a caption that begins with it, as an installer's page
// adds its own name), one line per static control, then a line per button:
// "button: <text>", with " [x]" or " [ ]" after a check box. For the Windows
// tests, run under Wine beside the program. Exit code 1 while no such
// dialog is up.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

bool isKind(HWND window, const char* kind)
{
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return lstrcmpiA(name, kind) == 0;
}

BOOL CALLBACK printStatic(HWND child, LPARAM)
{
    char text[1024] = {};
    if (isKind(child, "Static") && IsWindowVisible(child) && GetWindowTextA(child, text, sizeof text) > 0)
        std::printf("%s\n", text);
    return TRUE;
}

BOOL CALLBACK printButton(HWND child, LPARAM)
{
    char text[1024] = {};
    if (!isKind(child, "Button") || !IsWindowVisible(child) || GetWindowTextA(child, text, sizeof text) <= 0)
        return TRUE;
    const LONG_PTR type = GetWindowLongPtrA(child, GWL_STYLE) & BS_TYPEMASK;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX)
        std::printf("button: %s %s\n", text, SendMessageA(child, BM_GETCHECK, 0, 0) == BST_CHECKED ? "[x]" : "[ ]");
    else
        std::printf("button: %s\n", text);
    return TRUE;
}

struct Search {
    const char* caption;
    HWND found;
};

BOOL CALLBACK findDialog(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    char title[512] = {};
    GetWindowTextA(window, title, sizeof title);
    // "#32770" is the system's dialog box class, which message boxes are.
    if (isKind(window, "#32770") && IsWindowVisible(window) &&
        std::strncmp(title, search->caption, std::strlen(search->caption)) == 0) {
        search->found = window;
        return FALSE;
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
    Search search{argv[1], nullptr};
    EnumWindows(findDialog, reinterpret_cast<LPARAM>(&search));
    HWND box = search.found;
    if (!box)
        return 1;
    EnumChildWindows(box, printStatic, 0);
    EnumChildWindows(box, printButton, 0);
    std::fflush(stdout);
    return 0;
}
