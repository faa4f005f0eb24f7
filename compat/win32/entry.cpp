// The process entry point: hands over to the program's WinMain.
#include <windows.h>

int main(int argc, char** argv)
{
    (void)argc;
    static char empty[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, argc > 1 ? argv[1] : empty, SW_SHOWNORMAL);
}
