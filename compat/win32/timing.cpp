// Sleep and the timer period. Sleep waits on the monotonic clock for an
// absolute deadline, so a signal in the middle neither cuts it short nor
// makes it longer than asked.
#include <windows.h>
#include <mmsystem.h>

#include <sched.h>
#include <time.h>

#include <cerrno>

namespace {

const UINT kPeriodMinMs = 1;
const UINT kPeriodMaxMs = 1000000;

MMRESULT checkPeriod(UINT period)
{
    return period >= kPeriodMinMs && period <= kPeriodMaxMs ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

}  // namespace

void WINAPI Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    if (milliseconds == INFINITE) {
        for (;;) {
            deadline.tv_sec += 3600;
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
            }
        }
    }
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

MMRESULT WINAPI timeBeginPeriod(UINT period) { return checkPeriod(period); }

MMRESULT WINAPI timeEndPeriod(UINT period) { return checkPeriod(period); }
