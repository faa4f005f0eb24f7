// The loop's pace: the pass schedule on made-up counter readings (no
// clock), the pace setting's text, and the setting read at start-up.
#include <compat_test_hooks.h>

#include <gtest/gtest.h>

#include <time.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/Game.h"
#include "game/Pace.h"

namespace {

// A counter of nanoseconds, as the stand-in's.
constexpr std::int64_t kNs = 1000000000;
constexpr std::int64_t kMs = 1000000;

// Passes about to start at the given readings; when each one was due.
std::vector<std::int64_t> dues(PassSchedule& schedule, const std::vector<std::int64_t>& starts)
{
    std::vector<std::int64_t> out;
    for (std::int64_t now : starts)
        out.push_back(schedule.dueAt(now));
    return out;
}

TEST(PassSchedule, QuickPassesWaitForDuesOnePeriodApart)
{
    PassSchedule schedule(kNs, 50.0);  // 20 ms
    ASSERT_TRUE(schedule.paced());
    EXPECT_EQ(schedule.period(), 20.0 * kMs);
    // The first pass at once, then every 20 ms from it, however early asked.
    EXPECT_EQ(dues(schedule, {1000 * kMs, 1001 * kMs, 1021 * kMs, 1041 * kMs}),
              (std::vector<std::int64_t>{1000 * kMs, 1020 * kMs, 1040 * kMs, 1060 * kMs}));
}

TEST(PassSchedule, ALatePassDoesNotMakeTheNextOnesLate)
{
    PassSchedule schedule(kNs, 50.0);
    schedule.dueAt(0);  // due at 20, 40, 60, ... from here
    // The pass due at 20 starts at 35: at once; the next ones keep their dues.
    EXPECT_EQ(schedule.dueAt(35 * kMs), 35 * kMs);
    EXPECT_EQ(schedule.dueAt(36 * kMs), 40 * kMs);
    EXPECT_EQ(schedule.dueAt(41 * kMs), 60 * kMs);
}

TEST(PassSchedule, AStallStartsTheScheduleAgainInsteadOfABurst)
{
    PassSchedule schedule(kNs, 50.0);
    schedule.dueAt(0);
    // Due at 20 and asked at 500 (a stopped process, a dragged window): due
    // now, and the next a period after it, not 23 passes at once.
    EXPECT_EQ(schedule.dueAt(500 * kMs), 500 * kMs);
    EXPECT_EQ(schedule.dueAt(501 * kMs), 520 * kMs);
    EXPECT_EQ(schedule.restarts(), 1);
    EXPECT_EQ(schedule.lostTicks(), 480 * kMs);

    // Exactly three periods behind is still on the schedule: the missed
    // passes run at once, one after the other.
    PassSchedule edge(kNs, 50.0);
    edge.dueAt(0);
    EXPECT_EQ(edge.dueAt(80 * kMs), 80 * kMs);  // due 20, 60 ms behind
    EXPECT_EQ(edge.dueAt(80 * kMs), 80 * kMs);  // due 40: still behind
    EXPECT_EQ(edge.dueAt(80 * kMs), 80 * kMs);  // due 60
    EXPECT_EQ(edge.dueAt(80 * kMs), 80 * kMs);  // due 80
    EXPECT_EQ(edge.dueAt(80 * kMs), 100 * kMs);
    EXPECT_EQ(edge.restarts(), 0);
    EXPECT_EQ(edge.lostTicks(), 0);
    // A nanosecond more than three periods: the schedule starts again.
    PassSchedule past(kNs, 50.0);
    past.dueAt(0);
    EXPECT_EQ(past.dueAt(80 * kMs + 1), 80 * kMs + 1);
    EXPECT_EQ(past.dueAt(80 * kMs + 1), 100 * kMs + 1);
}

TEST(PassSchedule, PassesOfUnevenCostKeepTheRateOnAverage)
{
    PassSchedule schedule(kNs, 60.0);
    std::int64_t now = 0, first = -1, last = 0;
    for (int i = 0; i < 600; ++i) {
        const std::int64_t due = schedule.dueAt(now);
        ASSERT_GE(due, now);
        now = due + (i % 7 == 0 ? 25 : 3) * kMs;  // the pass's own work
        if (first < 0)
            first = due;
        last = due;
    }
    EXPECT_NEAR(static_cast<double>(last - first) / 599.0, 1e9 / 60.0, 1e3);
}

TEST(PassSchedule, APeriodOfNoWholeTicksDoesNotDrift)
{
    // The platform's usual 10 MHz counter: a pass is 166666.67 ticks. Over
    // a million passes (four and a half hours) the dues stay whole periods
    // from the start, where a rounded period would be 33 ms off.
    const std::int64_t frequency = 10000000;
    PassSchedule schedule(frequency, 60.0);
    const std::int64_t start = 123456789;
    std::int64_t due = schedule.dueAt(start);
    for (int i = 1; i <= 1000000; ++i)
        due = schedule.dueAt(due);
    EXPECT_EQ(due - start, 166666666667);  // 1e6 / 60 s, to the tick
}

TEST(PassSchedule, NoRateOrNoCounterPacesNothing)
{
    struct Case {
        std::int64_t frequency;
        double rate;
    };
    for (const Case& c : {Case{kNs, 0.0}, Case{kNs, -5.0}, Case{kNs, NAN}, Case{0, 60.0}}) {
        SCOPED_TRACE(testing::Message() << c.frequency << " " << c.rate);
        PassSchedule schedule(c.frequency, c.rate);
        EXPECT_FALSE(schedule.paced());
        EXPECT_EQ(dues(schedule, {7, 8, 8}), (std::vector<std::int64_t>{7, 8, 8}));
    }
}

TEST(PaceSetting, TextGivesTheRateOrTheDefault)
{
    struct Case {
        const char* text;  // null: unset
        double rate;
        bool valid;
    };
    const Case cases[] = {{nullptr, 60.0, true},  {"", 60.0, true},      {"0", 0.0, true},       {"144", 144.0, true},
                          {"29.97", 29.97, true},  {"10", 10.0, true},     {"1000", 1000.0, true}, {"-1", 60.0, false},
                          {"fast", 60.0, false},   {"60hz", 60.0, false},  {"inf", 60.0, false},   {"nan", 60.0, false},
                          {"1e999", 60.0, false},  {"9.99", 60.0, false},  {"0.5", 60.0, false},   {"0.001", 60.0, false},
                          {"1e-9", 60.0, false},   {"1000.5", 60.0, false}, {"1e6", 60.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        bool valid = !c.valid;
        EXPECT_DOUBLE_EQ(paceFromSetting(c.text, valid), c.rate);
        EXPECT_EQ(valid, c.valid);
    }
}

// startPace reads the setting through the platform's environment call.
class StartPaceTest : public testing::Test {
protected:
    Game game{nullptr};
    void SetUp() override { game.counterFrequency = kNs; }
    void TearDown() override
    {
        game.endPace();
        unsetenv(kPaceSetting);
    }
    double periodWith(const char* value)
    {
        if (value)
            setenv(kPaceSetting, value, 1);
        else
            unsetenv(kPaceSetting);
        game.startPace();
        return game.pace.period();
    }
};

TEST_F(StartPaceTest, TheSettingSetsThePeriod)
{
    EXPECT_DOUBLE_EQ(periodWith(nullptr), 1e9 / 60.0);
    EXPECT_TRUE(game.timerPeriodSet);
    game.endPace();
    EXPECT_FALSE(game.timerPeriodSet);
    EXPECT_DOUBLE_EQ(periodWith("30"), 1e9 / 30.0);
    game.endPace();
    EXPECT_DOUBLE_EQ(periodWith("0"), 0.0);
    EXPECT_FALSE(game.timerPeriodSet) << "no finer timer is asked for when unpaced";
    EXPECT_DOUBLE_EQ(periodWith("fast"), 1e9 / 60.0);
    game.endPace();
    // Longer than any rate, and longer than the buffer it is read into.
    EXPECT_DOUBLE_EQ(periodWith(("1" + std::string(200, '0')).c_str()), 1e9 / 60.0);
}

int g_stuckReads = 0;
LONGLONG stuckCount()
{
    ++g_stuckReads;
    return 5 * kNs;
}

TEST_F(StartPaceTest, ACounterThatDoesNotMoveEndsTheWait)
{
    periodWith(nullptr);
    compatSetPerformanceCounterSource(stuckCount);
    game.waitForPass();  // the first pass: due at once
    EXPECT_EQ(g_stuckReads, 1);
    game.waitForPass();  // due a period on, which never comes
    compatSetPerformanceCounterSource(nullptr);
    EXPECT_EQ(g_stuckReads, 3) << "one sleep, one look at the counter, then on";
}

// The clock, moved on by what a test adds, as the counter.
std::int64_t g_shift = 0;
int g_clockReads = 0;
LONGLONG shiftedClock()
{
    ++g_clockReads;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<LONGLONG>(now.tv_sec) * kNs + now.tv_nsec + g_shift;
}

TEST_F(StartPaceTest, MoreThanHalfAMillisecondLeftIsSleptNotSpun)
{
    // Spinning on Sleep(0) would look at the counter hundreds of times
    // before a pass 0.7 ms away.
    periodWith(nullptr);
    compatSetPerformanceCounterSource(shiftedClock);
    game.waitForPass();
    g_shift += static_cast<std::int64_t>(game.pace.period()) - 7 * kMs / 10;
    g_clockReads = 0;
    game.waitForPass();
    compatSetPerformanceCounterSource(nullptr);
    EXPECT_LE(g_clockReads, 3);
}

}  // namespace
