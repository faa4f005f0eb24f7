// A game set up as start-up leaves it, without a window or device: the
// scripted keyboard plugged in, the models' radii given directly, the
// player placed and sized. Also helpers that pick rand's dice for a case.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "ScriptedKeyboard.h"
#include "game/Game.h"

inline bool chanceHits(int die)
{
    return die % 1000 > 993;
}

inline bool allQuiet(const std::vector<int>& dice)
{
    for (int die : dice)
        if (chanceHits(die))
            return false;
    return true;
}

// Seeds rand with the first seed whose next `count` draws satisfy `wanted`
// and returns those draws, so a case knows what the dice will say.
inline std::vector<int> seedDice(std::size_t count, const std::function<bool(const std::vector<int>&)>& wanted)
{
    std::vector<int> dice(count);
    for (unsigned seed = 1; seed < 20000000u; ++seed) {
        std::srand(seed);
        for (int& die : dice)
            die = std::rand();
        if (wanted(dice)) {
            std::srand(seed);
            return dice;
        }
    }
    ADD_FAILURE() << "no seed gives the wanted dice";
    return dice;
}

inline std::vector<int> seedQuietDice(std::size_t count)
{
    return seedDice(count, allQuiet);
}

constexpr float kShipRadius = 2.0f;
constexpr float kEnemyModelRadius = 1.0f;
constexpr float kBulletModelRadius = 0.5f;

class CoreTest : public ::testing::Test {
protected:
    ScriptedKeyboard keys;
    Game game{nullptr};

    CoreTest()
    {
        g_quitRequested = 0;
        game.keyboard.inputDevice = &keys;
        game.startClock();
        game.shipModel.boundingRadius = kShipRadius;
        game.enemyModel.boundingRadius = kEnemyModelRadius;
        game.bulletModel.boundingRadius = kBulletModelRadius;
        // As scene set-up leaves the player.
        game.fireCooldown = 0;
        game.player.moveBy(0.0f, -5.0f);
        game.player.sphere.setRadius(static_cast<float>(kShipRadius * 0.5));
        game.player.sphere.setCentre(game.player.getPosition());
        game.state = Playing;
    }

    ~CoreTest() override
    {
        game.keyboard.inputDevice = nullptr;
        g_quitRequested = 0;
    }

    static float enemyRadius() { return static_cast<float>(kEnemyModelRadius * 0.55); }
    static float shotRadius() { return static_cast<float>(kBulletModelRadius * 0.7); }

    Fighter& addEnemy(float x, float y)
    {
        Fighter& enemy = game.enemies.emplace_back();
        enemy.moveBy(x, y);
        enemy.sphere.setCentre(enemy.getPosition());
        enemy.sphere.setRadius(enemyRadius());
        return enemy;
    }

    static Shot& addShot(std::list<Shot>& list, float x, float y)
    {
        Shot& shot = list.emplace_back();
        shot.position = {x, y, 0.0f};
        shot.sphere.setCentre(shot.position);
        shot.sphere.setRadius(shotRadius());
        return shot;
    }
    Shot& addPlayerShot(float x, float y) { return addShot(game.playerShots, x, y); }
    Shot& addEnemyShot(float x, float y) { return addShot(game.enemyShots, x, y); }

    void placePlayer(float x, float y)
    {
        game.player.position = {x, y, 0.0f};
        game.player.sphere.setCentre(game.player.position);
    }
};

inline void expectPosition(const Vector3& actual, float x, float y)
{
    EXPECT_EQ(actual.x, x);
    EXPECT_EQ(actual.y, y);
    EXPECT_EQ(actual.z, 0.0f);
}
