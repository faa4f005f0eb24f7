// The game's own start-up and loop at its pace, timed by the performance
// counter after each present. Built for both platforms; run in a folder
// that holds Data/, it prints one line of key=value figures:
//   pace_run play SECONDS   a second to settle, then SECONDS of play (the
//                           ship kept alive): passes a second, the intervals
//                           between presents, how late each pass woke, how
//                           long its update and drawing and its present took,
//                           processor time of every thread
//   pace_run countdown      the last ship lost, then the time from the
//                           first game-over frame to the first intro frame
// Both also give the stalls that made the schedule start again.
// The loop is runPass's own steps, with the clock read between them.
#include <windows.h>

#ifndef _WIN32
#include <time.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/Game.h"

namespace {

// Processor time of the whole process, every thread, in seconds.
double processSeconds()
{
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0.0;
    const auto ticks = [](const FILETIME& t) {
        return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) / 1e7;
#else
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
#endif
}

struct Pass {
    std::int64_t started, drawn, due, woke, presented;
};

// One pass as runPass makes it, with the readings between its steps.
Pass timedPass(Game& game)
{
    Pass pass;
    pass.started = game.counterNow();
    game.advancePass();
    game.drawFrame();
    pass.drawn = game.counterNow();
    pass.due = game.waitForPass();
    pass.woke = game.counterNow();
    game.presentFrame();
    pass.presented = game.counterNow();
    return pass;
}

// The schedule's fresh starts after stalls since `from` (a machine too
// busy to run the pass for more than three periods), and the time they
// cost, which no schedule can give back.
void printStalls(const Game& game, const PassSchedule& from)
{
    std::printf(" stalls=%lld stall_seconds=%.4f", static_cast<long long>(game.pace.restarts() - from.restarts()),
                static_cast<double>(game.pace.lostTicks() - from.lostTicks()) /
                    static_cast<double>(game.counterFrequency));
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())));
    return values[at];
}

void printSpread(const char* name, const std::vector<double>& ms)
{
    std::printf(" %s_median_ms=%.3f %s_p99_ms=%.3f %s_max_ms=%.3f", name, percentile(ms, 0.5), name,
                percentile(ms, 0.99), name, ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
}

// Play as a player who never loses a ship: the world runs as it does.
void keepPlaying(Game& game)
{
    game.state = Playing;
    game.player.health = 100;
}

// A second of play first: the first frames upload the textures and glyphs.
void settle(Game& game)
{
    const std::int64_t until = game.counterNow() + game.counterFrequency;
    while (game.counterNow() < until && !g_quitRequested) {
        keepPlaying(game);
        timedPass(game);
    }
}

int play(Game& game, double seconds)
{
    const double ticksPerMs = static_cast<double>(game.counterFrequency) / 1000.0;
    settle(game);
    std::vector<Pass> passes;
    const PassSchedule before = game.pace;
    const double cpuStart = processSeconds();
    const std::int64_t start = game.counterNow();
    const std::int64_t end = start + static_cast<std::int64_t>(seconds * static_cast<double>(game.counterFrequency));
    while (!g_quitRequested && (passes.empty() || passes.back().presented < end)) {
        keepPlaying(game);
        passes.push_back(timedPass(game));
    }
    const double cpu = processSeconds() - cpuStart;
    if (passes.size() < 2)
        return 1;
    const double span = static_cast<double>(passes.back().presented - passes.front().presented) /
                        static_cast<double>(game.counterFrequency);
    std::vector<double> intervals, late, draw, present;
    const auto ms = [&](std::int64_t from, std::int64_t to) { return static_cast<double>(to - from) / ticksPerMs; };
    for (size_t i = 0; i < passes.size(); ++i) {
        if (i > 0)
            intervals.push_back(ms(passes[i - 1].presented, passes[i].presented));
        late.push_back(ms(passes[i].due, passes[i].woke));
        draw.push_back(ms(passes[i].started, passes[i].drawn));
        present.push_back(ms(passes[i].woke, passes[i].presented));
    }
    // Passes presented in each whole second: the fewest and the most.
    int fewest = 1 << 30, most = 0;
    size_t next = 0;
    for (int second = 1; second <= static_cast<int>(seconds); ++second) {
        const std::int64_t until = start + second * game.counterFrequency;
        int count = 0;
        for (; next < passes.size() && passes[next].presented <= until; ++next)
            ++count;
        fewest = std::min(fewest, count);
        most = std::max(most, count);
    }
    std::printf("passes=%zu seconds=%.3f rate=%.3f second_fewest=%d second_most=%d cpu_per_second=%.4f fps=%.3f",
                passes.size(), span, static_cast<double>(intervals.size()) / span, fewest, most,
                cpu / span, static_cast<double>(game.fps));
    printSpread("interval", intervals);
    printSpread("late", late);
    printSpread("draw", draw);
    printSpread("present", present);
    printStalls(game, before);
    std::printf("\n");
    return 0;
}

int countdown(Game& game)
{
    settle(game);
    game.state = Playing;
    game.player.lives = 0;
    game.player.health = 0;  // the next update ends the game
    Pass pass = timedPass(game);
    while (game.state != GameOver) {
        if (g_quitRequested)
            return 1;
        pass = timedPass(game);
    }
    const Pass first = pass;
    const PassSchedule before = game.pace;
    const double ticksPerMs = static_cast<double>(game.counterFrequency) / 1000.0;
    std::vector<double> draw{static_cast<double>(first.drawn - first.started) / ticksPerMs};
    while (game.state == GameOver) {
        if (g_quitRequested)
            return 1;
        pass = timedPass(game);
        draw.push_back(static_cast<double>(pass.drawn - pass.started) / ticksPerMs);
    }
    const int frames = static_cast<int>(draw.size());
    // The last game-over pass went back to the intro at its end; the intro
    // shows from the next present on.
    const Pass intro = timedPass(game);
    std::printf("countdown_frames=%d countdown_seconds=%.4f", frames,
                static_cast<double>(intro.presented - first.presented) / static_cast<double>(game.counterFrequency));
    printSpread("draw", draw);
    printStalls(game, before);
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool playing = argc == 3 && std::strcmp(argv[1], "play") == 0;
    if (!playing && !(argc == 2 && std::strcmp(argv[1], "countdown") == 0)) {
        std::fprintf(stderr, "usage: pace_run play SECONDS | pace_run countdown\n");
        return 2;
    }
    Game* game = new Game(GetModuleHandleA(nullptr));
    game->startUp();
    const int result = playing ? play(*game, std::atof(argv[2])) : countdown(*game);
    std::fflush(stdout);
    game->shutDown();
    delete game;
    return result;
}
