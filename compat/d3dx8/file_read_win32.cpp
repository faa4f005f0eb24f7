// Windows half of the whole-file reader: the kind and size from the open
// handle, then ReadFile until exactly that many bytes are in.
#include "file_read_sized.h"

#include <windows.h>

#include <cstdint>

namespace compat::file {
namespace {

std::string systemReason(const char* what, DWORD code)
{
    char text[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                             0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.'))
        text[--n] = '\0';
    std::string reason = n > 0 ? std::string(text, n) : "error " + std::to_string(code);
    return std::string(what) + ": " + reason;
}

// ReadFile takes a DWORD count: large files go in pieces. A file that
// shrank under us is a read error, named by where in the whole (`at` bytes
// read before, of `whole`).
bool readAll(HANDLE file, std::uint8_t* into, std::size_t size, std::string& error, std::uint64_t at,
             std::uint64_t whole)
{
    constexpr std::size_t kPiece = std::size_t(1) << 30;
    std::size_t done = 0;
    while (done < size) {
        const DWORD want = DWORD(size - done < kPiece ? size - done : kPiece);
        DWORD got = 0;
        if (!ReadFile(file, into + done, want, &got, nullptr)) {
            error = systemReason("cannot read", GetLastError());
            return false;
        }
        if (got == 0) {
            error = endedEarly(static_cast<std::size_t>(at + done), static_cast<std::size_t>(whole));
            return false;
        }
        done += got;
    }
    return true;
}

// The kind and size of an open file, or why it is not one to read.
bool regularSize(HANDLE file, std::uint64_t& size, std::string& error)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        // Pipes and devices have no file information.
        error = GetFileType(file) == FILE_TYPE_DISK ? systemReason("cannot read", GetLastError())
                                                    : "not a regular file";
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        error = "is a directory";
        return false;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        error = "not a regular file";
        return false;
    }
    size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

bool readOpen(HANDLE file, Bytes& out, std::string& error, std::uint64_t maxBytes, bool& outOfMemory)
{
    std::uint64_t size = 0;
    if (!regularSize(file, size, error))
        return false;
    return readSized(size, maxBytes, out, error, outOfMemory, [file](std::uint8_t* into, std::size_t n, std::string& why) {
        return readAll(file, into, n, why, 0, n);
    });
}

// Backup semantics lets a directory open too, so it is named as one
// rather than reported as "access denied".
HANDLE openForReading(const char* path, std::string& error)
{
    if (!path || !*path) {
        error = "cannot open: no file name";
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE)
        error = systemReason("cannot open", GetLastError());
    return file;
}

} // namespace

std::string notFoundError() { return systemReason("cannot open", ERROR_FILE_NOT_FOUND); }

bool readWhole(const char* path, Bytes& out, std::string& error, std::uint64_t maxBytes, LoadFailure* why)
{
    // Any failure is the file's unless memory ran out.
    if (why)
        *why = LoadFailure::File;
    bool outOfMemory = false;
    out = Bytes{};
    const HANDLE file = openForReading(path, error);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = false;
    try {
        ok = readOpen(file, out, error, maxBytes, outOfMemory);
    } catch (const std::bad_alloc&) { // the message strings themselves
        error = "out of memory";
        outOfMemory = true;
    }
    CloseHandle(file);
    if (!ok && why && outOfMemory)
        *why = LoadFailure::Memory;
    if (!ok)
        out = Bytes{};
    return ok;
}

Reader::~Reader() { close(); }

void Reader::close()
{
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
    size_ = done_ = 0;
}

bool Reader::open(const char* path, std::string& error, std::uint64_t maxBytes, LoadFailure* why)
{
    close();
    if (why)
        *why = LoadFailure::File;  // what any failure here is
    const HANDLE file = openForReading(path, error);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::uint64_t size = 0;
    if (!regularSize(file, size, error) || !sizeAllowed(size, maxBytes, error)) {
        CloseHandle(file);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    size_ = size;
    return true;
}

bool Reader::read(void* into, std::size_t n, std::size_t& got, std::string& error)
{
    got = 0;
    const std::size_t want = static_cast<std::size_t>(n < size_ - done_ ? n : size_ - done_);
    if (want == 0)
        return true;
    if (!readAll(reinterpret_cast<HANDLE>(handle_), static_cast<std::uint8_t*>(into), want, error, done_, size_))
        return false;
    done_ += want;
    got = want;
    return true;
}

bool Reader::rewind(std::string& error)
{
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(reinterpret_cast<HANDLE>(handle_), start, nullptr, FILE_BEGIN)) {
        error = systemReason("cannot read", GetLastError());
        return false;
    }
    done_ = 0;
    return true;
}

} // namespace compat::file
