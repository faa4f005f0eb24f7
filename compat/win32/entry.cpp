// The process entry point: hands over to the program's WinMain. Before any
// library's own start-up code runs, the three standard descriptors are made
// sure to be open.
#include <windows.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A descriptor 0, 1 or 2 closed by whoever started us would be the next
// file anyone opens: the X connection, say, and then every line written to
// standard error would go into the X stream. /dev/null takes each closed
// one first. Open returns the lowest free descriptor, which is the closed
// one, since those below it are open by then.
void keepStandardDescriptorsOpen(int, char**, char**)
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = open("/dev/null", O_RDWR);
        if (opened > 2)
            close(opened);
    }
}

}  // namespace

// The executable's pre-initialisers run before the constructors of every
// shared library (SDL, Xlib, Mesa, fontconfig), which may open files.
__attribute__((section(".preinit_array"), used)) void (*const g_keepStandardDescriptorsOpen)(int, char**, char**) =
    keepStandardDescriptorsOpen;

int main(int argc, char** argv)
{
    (void)argc;
    static char empty[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, argc > 1 ? argv[1] : empty, SW_SHOWNORMAL);
}
