// The one way in for the test-only hooks (compat/testing): values the
// stand-in reads or keeps up and only those hooks set or read. The shipped
// program never sets them, so they stay at their defaults there.
#pragma once

#include <windows.h>

#include <atomic>

namespace compat_seam {

// When set, QueryPerformanceCounter returns what this gives instead of the
// monotonic clock's reading.
extern std::atomic<LONGLONG (*)()> counterSource;

// Devices made and not yet destroyed by their last Release.
extern std::atomic<int> liveDevices;

}  // namespace compat_seam
