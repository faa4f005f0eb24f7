// MSZIP-compressed .x bodies: blocks of raw deflate, each inflated with the
// previous block's output as its dictionary, bounded by kMaxInflatedBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xfile {

// Inflates the body of a whole compressed file (header included). On a
// fault returns false with `what` and, in `at`, the file offset it lies at.
bool inflateBody(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& what, size_t& at);

}  // namespace xfile
