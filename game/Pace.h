// The loop's pace: passes due one period apart on the performance counter,
// 60 a second unless the pace setting says otherwise. Plain arithmetic on
// counter readings passed in, no clock: the loop reads the counter, asks
// when the next pass is due and sleeps until then.
#pragma once

#include <cstdint>

// Passes a second the game's fixed steps were made for.
constexpr double kPassesPerSecond = 60.0;

// The environment variable that sets the pace: passes a second, 0 for none.
constexpr const char* kPaceSetting = "KORVANE_PACE_HZ";
// The rates the setting takes besides 0. Slower than 10 a second the game is
// a slide show, and a pass due seconds apart would leave the window
// unanswered; faster than 1000 a pass is shorter than the timer's period,
// and unpaced (0) is the way to run flat out.
constexpr double kSlowestPace = 10.0;
constexpr double kFastestPace = 1000.0;

class PassSchedule {
public:
    // Behind by more than this many periods, the schedule starts again
    // from now instead of running the missed passes in a burst.
    static constexpr std::int64_t kRestartPeriods = 3;

    PassSchedule() = default;
    // `ticksPerSecond` of the counter, `passesPerSecond` of the pace; a
    // rate of 0 or less (or no counter) paces nothing.
    PassSchedule(std::int64_t ticksPerSecond, double passesPerSecond);

    bool paced() const { return m_period > 0.0; }
    double period() const { return m_period; }
    // For a pass about to start at counter reading `now`: the reading it is
    // due at (`now` itself when it is due or late). Each pass is due a whole
    // number of periods after the schedule's start, so lateness and rounding
    // never add up.
    std::int64_t dueAt(std::int64_t now);
    // The fresh starts after stalls so far, and the counter ticks they left
    // behind: how much later the play is than the first schedule had it.
    std::int64_t restarts() const { return m_restarts; }
    std::int64_t lostTicks() const { return m_lost; }

private:
    double m_period = 0.0;  // in counter ticks, not rounded
    std::int64_t m_origin = 0;
    std::int64_t m_passes = 0;  // since the origin
    bool m_started = false;
    std::int64_t m_restarts = 0;
    std::int64_t m_lost = 0;
};

// The pace from the setting's text: null or empty gives the default; 0 and
// the numbers from kSlowestPace to kFastestPace are taken as they are.
// Anything else gives the default and `valid` false.
double paceFromSetting(const char* text, bool& valid);
