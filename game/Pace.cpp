// The pass schedule, the pace setting, and the game's wait for each pass:
// the performance counter for the time, Sleep for the wait, with the
// platform's timer period at 1 ms while the game runs, since the default
// period (15.6 ms on Windows) is coarser than a pass.
#include "game/Pace.h"

#include <windows.h>
#include <mmsystem.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/Game.h"

PassSchedule::PassSchedule(std::int64_t ticksPerSecond, double passesPerSecond)
{
    if (ticksPerSecond > 0 && passesPerSecond > 0.0 && std::isfinite(passesPerSecond))
        m_period = static_cast<double>(ticksPerSecond) / passesPerSecond;
}

std::int64_t PassSchedule::dueAt(std::int64_t now)
{
    if (!paced())
        return now;
    std::int64_t due = m_origin + std::llround(static_cast<double>(m_passes) * m_period);
    if (!m_started || static_cast<double>(now - due) > static_cast<double>(kRestartPeriods) * m_period) {
        // The first pass, or one far behind: due now, and the schedule counts from here.
        if (m_started) {
            ++m_restarts;
            m_lost += now - due;
        }
        m_started = true;
        m_origin = now;
        m_passes = 0;
        due = now;
    }
    ++m_passes;
    return due > now ? due : now;
}

double paceFromSetting(const char* text, bool& valid)
{
    valid = true;
    if (!text || !*text)
        return kPassesPerSecond;
    char* end = nullptr;
    const double rate = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(rate) || rate < 0.0) {
        valid = false;
        return kPassesPerSecond;
    }
    return rate;
}

namespace {

// The finest period the timer services; Sleep is as fine as this.
const UINT kTimerPeriodMs = 1;

}  // namespace

void Game::startPace()
{
    char text[64];
    const DWORD length = GetEnvironmentVariableA(kPaceSetting, text, sizeof text);
    // A value that does not fit is longer than any rate.
    bool valid = length < sizeof text;
    double rate = kPassesPerSecond;
    if (length > 0 && valid)
        rate = paceFromSetting(text, valid);
    if (!valid) {
        char message[160];
        std::snprintf(message, sizeof message, "%s=%s is no rate of passes a second; %g it is\n", kPaceSetting,
                      length < sizeof text ? text : "...", kPassesPerSecond);
        OutputDebugStringA(message);
    }
    pace = PassSchedule(counterFrequency, rate);
    timerPeriodSet = pace.paced() && timeBeginPeriod(kTimerPeriodMs) == TIMERR_NOERROR;
}

void Game::endPace()
{
    if (timerPeriodSet)
        timeEndPeriod(kTimerPeriodMs);
    timerPeriodSet = false;
}

std::int64_t Game::counterNow()
{
    LARGE_INTEGER count;
    count.QuadPart = 0;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

// Sleeps the whole milliseconds nearest to what is left while half of one
// or more is left, then gives up the processor (Sleep(0)) until the pass is
// due: whole milliseconds alone would beat against a period of 16.67 ms
// (16, 17, 17 ms). Spinning through all of the last millisecond instead
// cost a tenth of the game's processor time; the sleep to the nearest
// millisecond ends at most about half of one late. A sleep that ends late
// makes only this pass late, as the next is due on the schedule all the
// same. A counter that does not move ends the wait.
std::int64_t Game::waitForPass()
{
    std::int64_t now = counterNow();
    if (!pace.paced())
        return now;
    const std::int64_t due = pace.dueAt(now);
    const double ticksPerMs = static_cast<double>(counterFrequency) / 1000.0;
    for (;;) {
        const double leftMs = static_cast<double>(due - now) / ticksPerMs;
        if (leftMs <= 0.0)
            return due;
        Sleep(leftMs >= 0.5 ? static_cast<DWORD>(std::lround(leftMs)) : 0);
        const std::int64_t before = now;
        now = counterNow();
        if (now <= before)
            return due;
    }
}
