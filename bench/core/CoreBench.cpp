// One pass of the controls and the world step at full load: 5 enemies,
// 20 player shots, 20 enemy shots, fire held. The field is put back before
// each pass, outside the timed part, so every pass sees the same load.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "ScriptedKeyboard.h"
#include "game/Game.h"

namespace {

using Clock = std::chrono::steady_clock;

struct FullLoad {
    std::list<Fighter> enemies;
    std::list<Shot> playerShots;
    std::list<Shot> enemyShots;
};

// Nothing overlaps and nothing leaves in one pass, so every walk visits
// every element and the pass does its full work.
FullLoad makeFullLoad(float enemyRadius, float shotRadius)
{
    FullLoad load;
    for (int i = 0; i < 5; ++i) {
        Fighter& enemy = load.enemies.emplace_back();
        enemy.moveBy(-6.0f + 3.0f * static_cast<float>(i), 8.0f);
        enemy.sphere.setCentre(enemy.getPosition());
        enemy.sphere.setRadius(enemyRadius);
    }
    for (int i = 0; i < 20; ++i) {
        Shot& shot = load.playerShots.emplace_back();
        shot.position = {-6.5f + 0.6f * static_cast<float>(i % 4), -3.0f + 0.5f * static_cast<float>(i / 4), 0.0f};
        shot.sphere.setCentre(shot.position);
        shot.sphere.setRadius(shotRadius);
    }
    for (int i = 0; i < 20; ++i) {
        Shot& shot = load.enemyShots.emplace_back();
        shot.position = {4.0f + 0.6f * static_cast<float>(i % 4), 6.0f - 0.5f * static_cast<float>(i / 4), 0.0f};
        shot.sphere.setCentre(shot.position);
        shot.sphere.setRadius(shotRadius);
    }
    return load;
}

void BM_ControlsAndWorldStepFullLoad(benchmark::State& state)
{
    ScriptedKeyboard keys;
    keys.hold({DIK_SPACE});
    auto game = std::make_unique<Game>(nullptr);
    game->keyboard.inputDevice = &keys;
    game->shipModel.boundingRadius = 2.0f;
    game->enemyModel.boundingRadius = 1.0f;
    game->bulletModel.boundingRadius = 0.5f;
    game->player.sphere.setRadius(1.0f);
    const FullLoad load = makeFullLoad(0.55f, 0.35f);
    std::srand(1);

    for (auto _ : state) {
        game->state = Playing;
        game->fireCooldown = 0;
        game->player.reset(100, {0.0f, -5.0f, 0.0f}, 3);
        game->enemies = load.enemies;
        game->playerShots = load.playerShots;
        game->enemyShots = load.enemyShots;

        const auto start = Clock::now();
        game->handleInput();
        game->updateWorld();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    benchmark::DoNotOptimize(game->score);
    game->keyboard.inputDevice = nullptr;
}
BENCHMARK(BM_ControlsAndWorldStepFullLoad)->UseManualTime();

// What the two clock readings around a pass cost by themselves, to read
// the figure above net of them.
void BM_ClockReadingPair(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_ClockReadingPair)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
