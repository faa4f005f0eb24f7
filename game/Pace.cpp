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
    const bool inRange = rate == 0.0 || (rate >= kSlowestPace && rate <= kFastestPace);
    if (end == text || *end != '\0' || !inRange) {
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
        char message[192];
        std::snprintf(message, sizeof message,
                      "%s=%s is no rate of passes a second from %g to %g (or 0, unpaced); %g it is\n", kPaceSetting,
                      length < sizeof text ? text : "...", kSlowestPace, kFastestPace, kPassesPerSecond);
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

namespace {

// Whether the message next in line ends the run: the loop's next pass takes
// it, so a wait for that pass has no reason to go on. Other input stays
// where it is, one message a pass, as the loop takes it.
bool closeInLine()
{
    MSG message;
    if (g_quitRequested != 0)  // a sent message handled while looking
        return true;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE))
        return false;
    return message.message == WM_CLOSE || message.message == WM_QUIT || message.message == WM_DESTROY ||
           (message.message == WM_SYSCOMMAND && (message.wParam & 0xFFF0) == SC_CLOSE);
}

}  // namespace

// Waits the whole milliseconds nearest to what is left while half of one
// or more is left, then gives up the processor (Sleep(0)) until the pass is
// due: whole milliseconds alone would beat against a period of 16.67 ms
// (16, 17, 17 ms). Spinning through all of the last millisecond instead
// cost a tenth of the game's processor time; the wait to the nearest
// millisecond ends at most about half of one late. A wait that ends late
// makes only this pass late, as the next is due on the schedule all the
// same. A close request (or a signal the platform makes one) ends the wait
// at once, whatever the rate, as does a quit already asked for in this
// pass; other input does not. A counter that does
// not move ends the wait.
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
        if (g_quitRequested != 0)  // the pass that took the close is the last
            return now;
        if (leftMs < 0.5)
            Sleep(0);
        else if (MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::lround(leftMs)), QS_ALLINPUT) ==
                     WAIT_OBJECT_0 &&
                 closeInLine())
            return counterNow();
        const std::int64_t before = now;
        now = counterNow();
        if (now <= before)
            return due;
    }
}
