// POSIX half of the whole-file reader: open without blocking, fstat to check
// the kind and size, then read exactly that many bytes.
#include "file_read_sized.h"
#include "huge_pages.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace compat::file {
namespace {

std::string systemReason(const char* what, int code)
{
    return std::string(what) + ": " + std::strerror(code);
}

// Reads size bytes or says why not; a file that shrank under us is a read error.
bool readAll(int fd, std::uint8_t* into, std::size_t size, std::string& error)
{
    std::size_t done = 0;
    memory::adviseHugePages(into, size);
    while (done < size) {
        const ssize_t got = ::read(fd, into + done, size - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = systemReason("cannot read", errno);
            return false;
        }
        if (got == 0) {
            error = endedEarly(done, size);
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool readOpen(int fd, Bytes& out, std::string& error, std::uint64_t maxBytes)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = systemReason("cannot read", errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = "is a directory";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return false;
    }
    return readSized(static_cast<std::uint64_t>(info.st_size), maxBytes, out, error,
                     [fd](std::uint8_t* into, std::size_t size, std::string& why) {
                         return readAll(fd, into, size, why);
                     });
}

} // namespace

bool readWhole(const char* path, Bytes& out, std::string& error, std::uint64_t maxBytes)
{
    out = Bytes{};
    if (!path || !*path) {
        error = "cannot open: no file name";
        return false;
    }
    // O_NONBLOCK: opening a FIFO with no writer must not wait for one.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = systemReason("cannot open", errno);
        return false;
    }
    bool ok = false;
    try {
        ok = readOpen(fd, out, error, maxBytes);
    } catch (const std::bad_alloc&) { // the message strings themselves
        error = "out of memory";
    }
    ::close(fd);
    if (!ok)
        out = Bytes{};
    return ok;
}

} // namespace compat::file
