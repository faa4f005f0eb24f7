// Where the stand-in meets its test-only hooks (compat/testing). The test
// library defines these; the stand-in refers to them weakly (#pragma weak
// where it calls them), so the shipped program, which does not link that
// library, carries none of them: there they are null.
#pragma once

#include <windows.h>

extern "C" {

// A reading for QueryPerformanceCounter in place of the monotonic clock's;
// false when the clock is to be read.
bool compat_seam_counter_reading(LONGLONG* count);

// A device was made (+1) or destroyed by its last Release (-1).
void compat_seam_devices_changed(int change);

}
