// Reading a file for the utility library's loaders (pictures, models),
// whole into memory or in pieces. The file is opened without blocking and
// must be a regular file, so a FIFO or a device node fails its load instead
// of hanging it. One implementation per platform: file_read.cpp (POSIX) and
// file_read_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "load_report.h"

namespace compat::file {

// No cap beyond what the address space can hold.
constexpr std::uint64_t kNoLimit = 0;

struct Bytes {
    std::unique_ptr<std::uint8_t[]> data; // null when size is 0
    std::size_t size = 0;

    const std::uint8_t* begin() const { return data.get(); }
    const std::uint8_t* end() const { return data.get() + size; }
};

// The whole file at path, or false with error set to why:
//   "cannot open: <the system's reason>", "is a directory",
//   "not a regular file", "file too large (N bytes, at most M)",
//   "out of memory", "cannot read: <the system's reason>".
// maxBytes refuses larger files before anything is allocated for them.
// Never throws; out is left empty on failure. why, where given, says
// LoadFailure::Memory when memory ran out, else LoadFailure::File.
bool readWhole(const char* path, Bytes& out, std::string& error, std::uint64_t maxBytes = kNoLimit,
               LoadFailure* why = nullptr);

// readWhole's error for a path that names no file in a folder that exists.
std::string notFoundError();

// A file read in order, in pieces, as far as the size it had when opened:
// open() makes readWhole's checks with its messages; a file that is shorter
// by the time it is read fails read() as readWhole fails ("cannot read:
// file ended at byte N of M"), and what it has grown by is not read.
class Reader {
public:
    Reader() = default;
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool open(const char* path, std::string& error, std::uint64_t maxBytes = kNoLimit, LoadFailure* why = nullptr);
    std::uint64_t size() const { return size_; }
    std::uint64_t done() const { return done_; }
    // The next min(n, size() - done()) bytes into `into`, in `got`.
    bool read(void* into, std::size_t n, std::size_t& got, std::string& error);
    // Back to the start, for a second pass.
    bool rewind(std::string& error);

private:
    void close();

    std::intptr_t handle_ = -1; // the descriptor or HANDLE; -1 when closed
    std::uint64_t size_ = 0;
    std::uint64_t done_ = 0;
};

} // namespace compat::file
