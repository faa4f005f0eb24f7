// What both halves of the whole-file reader share once the platform has
// said the file is regular and how long it is: the size cap, the memory,
// and the message for a file that ends early. Only file_read*.cpp include it.
#pragma once

#include "file_read.h"

#include <cstdint>
#include <new>
#include <string>

namespace compat::file {

inline std::string endedEarly(std::size_t done, std::size_t size)
{
    return "cannot read: file ended at byte " + std::to_string(done) + " of " + std::to_string(size);
}

// The size cap, with its message.
inline bool sizeAllowed(std::uint64_t length, std::uint64_t maxBytes, std::string& error)
{
    if ((maxBytes != kNoLimit && length > maxBytes) || length > PTRDIFF_MAX) {
        error = "file too large (" + std::to_string(length) + " bytes";
        error += maxBytes != kNoLimit ? ", at most " + std::to_string(maxBytes) + ")" : ")";
        return false;
    }
    return true;
}

// readAll(into, size, error) is the platform's exact read. outOfMemory says
// whether the bytes could not be had.
template <typename ReadAll>
bool readSized(std::uint64_t length, std::uint64_t maxBytes, Bytes& out, std::string& error, bool& outOfMemory,
               ReadAll&& readAll)
{
    if (!sizeAllowed(length, maxBytes, error))
        return false;
    if (length == 0)
        return true;
    const auto size = static_cast<std::size_t>(length);
    std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[size]);
    if (!data) {
        error = "out of memory";
        outOfMemory = true;
        return false;
    }
    if (!readAll(data.get(), size, error))
        return false;
    out.data = std::move(data);
    out.size = size;
    return true;
}

} // namespace compat::file
