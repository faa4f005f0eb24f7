// POSIX half of the whole-file reader: open without blocking, fstat to check
// the kind and size, then read exactly that many bytes.
#include "file_read_sized.h"
#include "huge_pages.h"

#include <algorithm>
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

// Reads size bytes or says why not; a file that shrank under us is a read
// error, named by where in the whole (`at` bytes read before, of `whole`).
bool readAll(int fd, std::uint8_t* into, std::size_t size, std::string& error, std::uint64_t at, std::uint64_t whole)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, into + done, size - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = systemReason("cannot read", errno);
            return false;
        }
        if (got == 0) {
            error = endedEarly(static_cast<std::size_t>(at + done), static_cast<std::size_t>(whole));
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The kind and size of an open file, or why it is not one to read.
bool regularSize(int fd, std::uint64_t& size, std::string& error)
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
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool readOpen(int fd, Bytes& out, std::string& error, std::uint64_t maxBytes, bool& outOfMemory)
{
    std::uint64_t size = 0;
    if (!regularSize(fd, size, error))
        return false;
    return readSized(size, maxBytes, out, error, outOfMemory, [fd](std::uint8_t* into, std::size_t n, std::string& why) {
        memory::adviseHugePages(into, n);
        return readAll(fd, into, n, why, 0, n);
    });
}

// O_NONBLOCK: opening a FIFO with no writer must not wait for one.
int openForReading(const char* path, std::string& error)
{
    if (!path || !*path) {
        error = "cannot open: no file name";
        return -1;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        error = systemReason("cannot open", errno);
    return fd;
}

} // namespace

std::string notFoundError() { return systemReason("cannot open", ENOENT); }

bool readWhole(const char* path, Bytes& out, std::string& error, std::uint64_t maxBytes, LoadFailure* why)
{
    // Any failure is the file's unless memory ran out.
    if (why)
        *why = LoadFailure::File;
    bool outOfMemory = false;
    out = Bytes{};
    const int fd = openForReading(path, error);
    if (fd < 0)
        return false;
    bool ok = false;
    try {
        ok = readOpen(fd, out, error, maxBytes, outOfMemory);
    } catch (const std::bad_alloc&) { // the message strings themselves
        error = "out of memory";
        outOfMemory = true;
    }
    ::close(fd);
    if (!ok && why && outOfMemory)
        *why = LoadFailure::Memory;
    if (!ok)
        out = Bytes{};
    return ok;
}

Reader::~Reader() { close(); }

void Reader::close()
{
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_));
    handle_ = -1;
    size_ = done_ = 0;
}

bool Reader::open(const char* path, std::string& error, std::uint64_t maxBytes, LoadFailure* why)
{
    close();
    if (why)
        *why = LoadFailure::File;  // what any failure here is
    const int fd = openForReading(path, error);
    if (fd < 0)
        return false;
    std::uint64_t size = 0;
    if (!regularSize(fd, size, error) || !sizeAllowed(size, maxBytes, error)) {
        ::close(fd);
        return false;
    }
    handle_ = fd;
    size_ = size;
    return true;
}

bool Reader::read(void* into, std::size_t n, std::size_t& got, std::string& error)
{
    got = 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - done_));
    if (want == 0)
        return true;
    if (!readAll(static_cast<int>(handle_), static_cast<std::uint8_t*>(into), want, error, done_, size_))
        return false;
    done_ += want;
    got = want;
    return true;
}

bool Reader::rewind(std::string& error)
{
    if (::lseek(static_cast<int>(handle_), 0, SEEK_SET) != 0) {
        error = systemReason("cannot read", errno);
        return false;
    }
    done_ = 0;
    return true;
}

} // namespace compat::file
