// The clock: the performance counter, Sleep and the timer period, all on
// the monotonic clock. Sleep waits for an absolute deadline, so a signal in
// the middle neither cuts it short nor makes it longer than asked.
#include <windows.h>
#include <mmsystem.h>

#include <sched.h>
#include <time.h>

#include <cerrno>
#include <chrono>

#include "compat_seam.h"
#include "win32_state.h"

// A test program supplies the counter's readings; the game has none.
#pragma weak compat_seam_counter_reading

namespace {

const UINT kPeriodMinMs = 1;
const UINT kPeriodMaxMs = 1000000;

MMRESULT checkPeriod(UINT period)
{
    return period >= kPeriodMinMs && period <= kPeriodMaxMs ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

}  // namespace

timespec win32::deadlineAfter(DWORD milliseconds)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    return deadline;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    frequency->QuadPart = 1000000000;
    return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return FALSE;
    if (compat_seam_counter_reading && compat_seam_counter_reading(&count->QuadPart))
        return TRUE;
    count->QuadPart =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return TRUE;
}

void WINAPI Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;) {
            const timespec hour = win32::deadlineAfter(3600 * 1000);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &hour, nullptr) == EINTR) {
            }
        }
    }
    const timespec deadline = win32::deadlineAfter(milliseconds);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

MMRESULT WINAPI timeBeginPeriod(UINT period) { return checkPeriod(period); }

MMRESULT WINAPI timeEndPeriod(UINT period) { return checkPeriod(period); }
