// The world step on scripted dice: spawning and its draws, the limits of the
// field, the three kinds of collision, the loss of a ship and game over.
#include <cmath>
#include <functional>

#include "CoreFixture.h"

namespace {

// Lays out a small world by hand, fixes the coming rand() results, runs updateWorld() once or
// twice and checks what is left of the lists, the score and the player. Seeding has to be the last
// use of rand() before the pass, since the tests rely on which draw each die feeds. Several tests
// end by comparing the next rand() with the first unused die, which catches a draw too many or too
// few. The step functions repeat the world's movement arithmetic, so positions can be compared
// exactly instead of within a tolerance.
class WorldTest : public CoreTest {};

// The float from which one step lands exactly on `limit`.
float startLandingOn(float limit, float guess, const std::function<float(float)>& step)
{
    // Decimal limits rarely survive float rounding, so the start is searched for: 64 floats down
    // from the guess, then 128 candidates upwards, which covers both sides of it. The guess must
    // therefore be within about 64 floats of the answer.
    float y = guess;
    for (int i = 0; i < 64; ++i, y = std::nextafter(y, -INFINITY))
        ;
    for (int i = 0; i < 128; ++i, y = std::nextafter(y, INFINITY))
        if (step(y) == limit)
            return y;
    ADD_FAILURE() << "no start lands on " << limit;
    return guess;
}

// Single precision throughout: 10.0f becomes 10.0f - 0.05f, about 9.95.
float enemyStep(float y)
{
    return y - 0.05f;
}
// The sum is made in double and rounded once on narrowing, which can differ in the last bit from
// adding 0.17f.
float playerShotStep(float y)
{
    return static_cast<float>(y + 0.17);
}
float enemyShotStep(float y)
{
    return static_cast<float>(y - 0.12);
}

// The two outcomes of the draws that vary between spawn cases: the sign of x and whether the new
// enemy fires in its first pass.
struct SpawnCase {
    bool negated;
    bool firesAtOnce;
};

TEST_F(WorldTest, SpawnPlacesTheEnemyFromTheDraws)
{
    const SpawnCase cases[] = {{false, false}, {true, false}, {true, true}};
    for (const SpawnCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "negated " << c.negated << ", fires " << c.firesAtOnce);
        game.enemies.clear();
        game.enemyShots.clear();
        // Dice in order: spawn chance, column, sign, fire. A column of 0 is ruled out because its
        // sign would not show. With d[1] % 5 == 3 and d[2] odd the enemy stands at x = -3.
        const std::vector<int> dice = seedDice(5, [&](const std::vector<int>& d) {
            return chanceHits(d[0]) && d[1] % 5 != 0 && (d[2] % 2 == 1) == c.negated && chanceHits(d[3]) == c.firesAtOnce;
        });

        game.updateWorld();

        ASSERT_EQ(game.enemies.size(), 1u);
        const Fighter& enemy = game.enemies.front();
        const float x = static_cast<float>(dice[1] % 5) * (c.negated ? -1.0f : 1.0f);
        // It has already made its first move down.
        expectPosition(enemy.getPosition(), x, 10.0f - 0.05f);
        expectPosition(enemy.sphere.centre, x, 10.0f - 0.05f);
        EXPECT_EQ(enemy.sphere.radius, static_cast<float>(kEnemyModelRadius * 0.55));
        ASSERT_EQ(game.enemyShots.size(), c.firesAtOnce ? 1u : 0u);
        if (c.firesAtOnce) {
            const Shot& shot = game.enemyShots.front();
            // The new shot also moves in the pass that fires it: 10 - 0.05 - 0.12 gives about
            // 9.83.
            expectPosition(shot.position, x, enemyShotStep(10.0f - 0.05f));
            EXPECT_EQ(shot.sphere.radius, static_cast<float>(kBulletModelRadius * 0.7));
        }
        EXPECT_EQ(std::rand(), dice[4]) << "spawn, two position draws and one fire draw";
    }
}

TEST_F(WorldTest, SpawnChanceIsStrictlyAbove993)
{
    const int remainders[] = {993, 994, 999};
    for (int remainder : remainders) {
        game.enemies.clear();
        // The fire die is kept quiet so that a spawned enemy adds no shot. Remainder 993 must give
        // no enemy, 994 and 999 one each.
        seedDice(4, [&](const std::vector<int>& d) { return d[0] % 1000 == remainder && !chanceHits(d[3]); });
        game.updateWorld();
        EXPECT_EQ(game.enemies.size(), remainder > 993 ? 1u : 0u) << remainder;
    }
}

TEST_F(WorldTest, FullFieldSkipsThePositionDraws)
{
    const float columns[] = {-6.0f, -3.0f, 0.0f, 3.0f, 6.0f};
    for (float x : columns)
        addEnemy(x, 5.0f);
    // Spawn chance and the next die both hit: with the position draws
    // wrongly made, the first enemy would not fire.
    const std::vector<int> dice = seedDice(7, [](const std::vector<int>& d) {
        return chanceHits(d[0]) && chanceHits(d[1]) && allQuiet({d[2], d[3], d[4], d[5]});
    });

    game.updateWorld();

    EXPECT_EQ(game.enemies.size(), 5u);
    ASSERT_EQ(game.enemyShots.size(), 1u);
    EXPECT_EQ(game.enemyShots.front().position.x, -6.0f);
    // A full field still uses the spawn die: one spawn draw and five fire draws take dice 0 to 5,
    // leaving dice[6] next.
    EXPECT_EQ(std::rand(), dice[6]);
}

TEST_F(WorldTest, ElementsAtTheLimitsStayOnePassMore)
{
    const float enemyStart = startLandingOn(-8.0f, -7.95f, enemyStep);
    const float playerShotStart = startLandingOn(10.0f, 9.83f, playerShotStep);
    const float enemyShotStart = startLandingOn(-10.0f, -9.88f, enemyShotStep);
    addEnemy(-6.0f, enemyStart);
    addPlayerShot(6.0f, playerShotStart);
    addEnemyShot(6.0f, enemyShotStart);
    // Two passes, each with one spawn draw and one fire draw, need four quiet dice.
    seedQuietDice(4);

    game.updateWorld();
    ASSERT_EQ(game.enemies.size(), 1u);
    ASSERT_EQ(game.playerShots.size(), 1u);
    ASSERT_EQ(game.enemyShots.size(), 1u);
    // Exactly on the limit is still inside; the next step goes beyond it and removes the element.
    EXPECT_EQ(game.enemies.front().getY(), -8.0f);
    EXPECT_EQ(game.playerShots.front().position.y, 10.0f);
    EXPECT_EQ(game.enemyShots.front().position.y, -10.0f);

    game.updateWorld();
    EXPECT_TRUE(game.enemies.empty());
    EXPECT_TRUE(game.playerShots.empty());
    EXPECT_TRUE(game.enemyShots.empty());
}

// A movement rule in the precision the world must use, paired with the same rule in the other
// precision.
struct StepCase {
    const char* name;
    std::function<float(float)> stated;
    std::function<float(float)> other;
};

TEST_F(WorldTest, StepsUseTheirStatedPrecision)
{
    const StepCase cases[] = {
        {"enemy, single", enemyStep, [](float y) { return static_cast<float>(y - 0.05); }},
        {"player shot, double", playerShotStep, [](float y) { return y + 0.17f; }},
        {"enemy shot, double", enemyShotStep, [](float y) { return y - 0.12f; }},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const StepCase& c = cases[i];
        SCOPED_TRACE(c.name);
        float y = 0.0f;
        // Looks for a start where the two roundings differ, as equal results would prove nothing.
        // The candidates run from about -7 to 6, so one step cannot carry the element off the
        // field before it is read.
        for (int k = 1; k < 10000 && c.stated(y) == c.other(y); ++k)
            y = -7.0f + 0.0013f * static_cast<float>(k);
        ASSERT_NE(c.stated(y), c.other(y)) << "no start tells the two apart";

        game.enemies.clear();
        game.playerShots.clear();
        game.enemyShots.clear();
        if (i == 0)
            addEnemy(-6.0f, y);
        else if (i == 1)
            addPlayerShot(6.0f, y);
        else
            addEnemyShot(6.0f, y);
        seedQuietDice(2);
        game.updateWorld();

        const float moved = i == 0 ? game.enemies.front().getY()
                          : i == 1 ? game.playerShots.front().position.y
                                   : game.enemyShots.front().position.y;
        EXPECT_EQ(moved, c.stated(y));
    }
}

TEST_F(WorldTest, WalksGoOnPastErasedElements)
{
    // Enemies 0, 1 and 3 leave at the bottom, 2 stays; shots 0 and 2 leave
    // at the top, the last one ending the walk.
    addEnemy(-6.0f, -7.99f);
    addEnemy(-4.0f, -7.99f);
    addEnemy(-2.0f, 3.0f);
    addEnemy(6.0f, -7.99f);
    addPlayerShot(6.0f, 9.9f);
    addPlayerShot(5.0f, 0.0f);
    addPlayerShot(4.0f, 9.9f);
    const std::vector<int> dice = seedQuietDice(6);

    game.updateWorld();

    ASSERT_EQ(game.enemies.size(), 1u);
    EXPECT_EQ(game.enemies.front().getX(), -2.0f);
    ASSERT_EQ(game.playerShots.size(), 1u);
    EXPECT_EQ(game.playerShots.front().position.x, 5.0f);
    // Leaving enemies draw too: one spawn die and four fire dice make five, so dice[5] is next.
    EXPECT_EQ(std::rand(), dice[5]) << "one fire draw for each of the four";
}

TEST_F(WorldTest, TwoShotsOnOneEnemyBothScore)
{
    addEnemy(3.0f, 3.0f);
    addEnemy(-3.0f, 3.0f);
    // After the step the shots are at about y 3.07 and 3.17, both touching the enemy at 2.95. It
    // must stay hittable until both are tested, giving 3 + 3 points.
    addPlayerShot(3.0f, 2.9f);
    addPlayerShot(3.1f, 3.0f);
    addPlayerShot(0.0f, 0.0f);
    seedQuietDice(3);

    game.updateWorld();

    EXPECT_EQ(game.score, 6);
    ASSERT_EQ(game.enemies.size(), 1u);
    EXPECT_EQ(game.enemies.front().getX(), -3.0f);
    ASSERT_EQ(game.playerShots.size(), 1u);
    EXPECT_EQ(game.playerShots.front().position.x, 0.0f);
}

TEST_F(WorldTest, OneShotOnTwoEnemiesTakesTheEarlierOnly)
{
    addEnemy(1.0f, 3.0f);
    addEnemy(1.5f, 3.0f);
    // The shot ends 0.25 to the side of both enemies, so list order decides, not distance.
    addPlayerShot(1.25f, 2.95f);
    seedQuietDice(3);

    game.updateWorld();

    EXPECT_EQ(game.score, 3);
    ASSERT_EQ(game.enemies.size(), 1u);
    EXPECT_EQ(game.enemies.front().getX(), 1.5f);
    EXPECT_TRUE(game.playerShots.empty());
}

TEST_F(WorldTest, AHitThisPassPreventsTheRam)
{
    addEnemy(0.0f, -4.5f);
    // The shot has to exist before the world step, so handleInput() runs first. The enemy overlaps
    // the ship as well; 3 points and full health show that the shot was settled before the ram,
    // which would score 5.
    keys.hold({DIK_SPACE});
    seedQuietDice(2);

    game.handleInput();
    game.updateWorld();

    EXPECT_EQ(game.score, 3);
    EXPECT_EQ(game.player.getHealth(), 100);
    EXPECT_TRUE(game.enemies.empty());
    EXPECT_TRUE(game.playerShots.empty());
}

enum class Hazard { OneShot, TwoRams };

// Starting health and lives, the hazard met, and the expected result. Lives count spare ships:
// losing one with 1 left plays on with 0, and losing one with 0 left ends the game.
struct LossCase {
    const char* name;
    int health;
    int lives;
    Hazard hazard;
    GameState state;
    int healthAfter;
    int livesAfter;
    int scoreGain;
};

TEST_F(WorldTest, LossOfAShip)
{
    const LossCase cases[] = {
        {"shot, last ship", 3, 0, Hazard::OneShot, GameOver, 0, 0, 0},
        {"shot, lives left", 3, 2, Hazard::OneShot, Playing, 100, 1, 0},
        {"shot, last spare life", 3, 1, Hazard::OneShot, Playing, 100, 0, 0},
        {"shot, survived", 4, 0, Hazard::OneShot, Playing, 1, 0, 0},
        {"two rams, lives left", 30, 2, Hazard::TwoRams, Playing, 100, 1, 10},
        {"two rams, last ship", 30, 0, Hazard::TwoRams, GameOver, 0, 0, 10},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one game, so whatever an earlier case changed is set back here.
        game.state = Playing;
        game.score = 0;
        game.fireCooldown = 5;
        game.enemies.clear();
        game.enemyShots.clear();
        game.player.reset(c.health, {2.0f, -3.0f, 0.0f}, c.lives);
        if (c.hazard == Hazard::OneShot) {
            addEnemyShot(2.0f, -2.9f);
        } else {
            addEnemy(2.3f, -2.8f);
            addEnemy(1.7f, -3.2f);
        }
        addEnemyShot(-6.0f, 5.0f);  // far away: stays through a loss
        seedQuietDice(3);

        game.updateWorld();

        EXPECT_EQ(game.state, c.state);
        EXPECT_EQ(game.player.getHealth(), c.healthAfter);
        EXPECT_EQ(game.player.getLives(), c.livesAfter);
        EXPECT_EQ(game.player.isDestroyed(), c.state == GameOver);
        EXPECT_EQ(game.score, c.scoreGain);
        EXPECT_TRUE(game.enemies.empty());
        ASSERT_EQ(game.enemyShots.size(), 1u);
        EXPECT_EQ(game.enemyShots.front().position.x, -6.0f);
        // The cooldown counts up by one per pass, and losing a ship does not reset it.
        EXPECT_EQ(game.fireCooldown, 6);
        EXPECT_EQ(game.player.sphere.radius, 1.0f);
        // Full health while playing marks a new ship, which starts at (0, -5); a survivor or a
        // destroyed last ship stays where it was.
        const bool respawned = c.state == Playing && c.healthAfter == 100;
        if (respawned)
            expectPosition(game.player.getPosition(), 0.0f, -5.0f);
        else
            expectPosition(game.player.getPosition(), 2.0f, -3.0f);
    }
}

TEST_F(WorldTest, GameOverPassMovesTheWorldButSpawnsAndRamsNothing)
{
    game.state = GameOver;
    game.player.reset(0, {0.0f, -5.0f, 0.0f}, 0);
    game.player.setDestroyed(true);
    game.fireCooldown = 20;
    addEnemy(2.0f, 5.0f);     // hit by the shot below
    addEnemy(-3.0f, 5.0f);
    addEnemy(0.0f, -4.8f);    // over the player: no ram
    addPlayerShot(2.0f, 4.95f);
    addEnemyShot(6.0f, 5.0f);
    // The first two dice hit: in a game-over pass they are the first two
    // enemies' fire draws, not a spawn.
    const std::vector<int> dice = seedDice(4, [](const std::vector<int>& d) {
        return chanceHits(d[0]) && chanceHits(d[1]) && !chanceHits(d[2]);
    });

    game.updateWorld();

    EXPECT_EQ(game.state, GameOver);
    EXPECT_TRUE(game.player.isDestroyed());
    EXPECT_EQ(game.player.getHealth(), 0);
    EXPECT_EQ(game.player.getLives(), 0);
    // Shots still score after the game has ended: 3 for the hit, and nothing for the enemy over
    // the player.
    EXPECT_EQ(game.score, 3);
    ASSERT_EQ(game.enemies.size(), 2u);
    EXPECT_EQ(game.enemies.front().getX(), -3.0f);
    EXPECT_EQ(game.enemies.back().getY(), -4.8f - 0.05f);
    // Neither the shot placed at (6, 5) nor any from the two fire draws that hit may remain after
    // this pass.
    EXPECT_TRUE(game.enemyShots.empty());
    EXPECT_EQ(game.fireCooldown, 21);
    EXPECT_EQ(std::rand(), dice[3]);
}

}  // namespace
