// Why no display could be had, for the line that ends a start-up without
// one: the display's name and the cause, found by trying its local socket
// as the X library would (the library itself says nothing SDL passes on).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "printable_name.h"
#include "win32_state.h"

namespace win32 {

namespace {

// The display number of a local name (":N", ":N.S", "unix:N"), or -1.
long localDisplayNumber(const std::string& name)
{
    std::string rest;
    if (name.rfind(':', 0) == 0)
        rest = name.substr(1);
    else if (name.rfind("unix:", 0) == 0)
        rest = name.substr(5);
    else
        return -1;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || errno || number < 0 || (*end != '\0' && *end != '.'))
        return -1;
    return number;
}

bool connectTo(int socketFd, const std::string& path, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    return connect(socketFd, reinterpret_cast<sockaddr*>(&address), length) == 0;
}

// What the server answers an opening without credentials: "" when it
// would go on, else its reason for refusing.
std::string serverRefusal(int socketFd)
{
    // Byte order, protocol 11.0, no authorisation.
    const unsigned char opening[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    if (write(socketFd, opening, sizeof opening) != static_cast<ssize_t>(sizeof opening))
        return std::string("the connection failed: ") + std::strerror(errno);
    unsigned char head[8];
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = read(socketFd, head + got, sizeof head - got);
        if (n <= 0)
            return "the server closed the connection";
        got += static_cast<std::size_t>(n);
    }
    if (head[0] == 1)
        return "";
    // A refusal (0) or a demand for authentication (2): the reason follows.
    std::string reason(head[0] == 0 ? head[1] : 256, '\0');
    got = 0;
    while (got < reason.size()) {
        const ssize_t n = read(socketFd, reason.data() + got, reason.size() - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    reason.resize(got);
    while (!reason.empty() && (reason.back() == '\0' || reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
    return "the X server refused the connection: " + (reason.empty() ? std::string("no reason given") : reason);
}

// "; N of M file descriptors in use" where few are left: SDL, the X
// library and the GL driver each want some of their own while the display
// opens.
std::string descriptorsNote()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return "";
    // Counted by asking each number: listing /proc/self/fd would take a
    // descriptor, which may be the one missing.
    if (limit.rlim_cur > 65536)
        return "";
    long open = 0;
    for (int fd = 0; fd < static_cast<int>(limit.rlim_cur); ++fd)
        open += fcntl(fd, F_GETFD) != -1;
    if (open <= 0 || limit.rlim_cur > static_cast<rlim_t>(open) + 32)
        return "";
    return "; " + std::to_string(open) + " of " + std::to_string(limit.rlim_cur) + " file descriptors in use";
}

}  // namespace

std::string whyNoDisplay(const char* sdlDriver, const char* sdlError)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return "DISPLAY is not set";
    const std::string name = display;
    const std::string shown = compat::printableName(compat::shortenedName(name));
    const std::string fallback = sdlDriver ? std::string("SDL fell back to its ") + sdlDriver + " driver"
                                           : std::string("SDL: ") + (sdlError ? sdlError : "no video");
    const long number = localDisplayNumber(name);
    if (number < 0)
        return "cannot open the display " + shown + " (" + fallback + ")";
    const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0)
        return "cannot connect to the display " + shown + ": " + std::strerror(errno) + descriptorsNote();
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    std::string why;
    bool opened = false;
    if (!connectTo(socketFd, path, true) && !connectTo(socketFd, path, false))
        why = "cannot connect to the display " + shown + ": " + std::strerror(errno);
    else if (const std::string refusal = serverRefusal(socketFd); !refusal.empty())
        why = "the display " + shown + ": " + refusal;
    else
        opened = true;
    close(socketFd);
    if (opened)
        why = "cannot open the display " + shown + " (" + fallback + descriptorsNote() + ")";
    return why;
}

}  // namespace win32
