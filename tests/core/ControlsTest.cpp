// The controls on a scripted keyboard: moves up to the bounds, held fire,
// Enter and Escape in each state, and a keyboard that loses the foreground.
#include "CoreFixture.h"

namespace {

class ControlsTest : public CoreTest {
protected:
    // Holds the keys for `passes` passes of the controls alone and counts
    // the passes in which the ship moved.
    int holdAndCountMoves(std::initializer_list<int> codes, int passes)
    {
        keys.hold(codes);
        int moves = 0;
        for (int i = 0; i < passes; ++i) {
            const Vector3 before = game.player.getPosition();
            game.handleInput();
            const Vector3 after = game.player.getPosition();
            if (before.x != after.x || before.y != after.y)
                ++moves;
        }
        return moves;
    }
};

struct BoundCase {
    const char* name;
    int key;
    int moves;
    float stopsNear;
    bool horizontal;
};

TEST_F(ControlsTest, HeldArrowsStopJustPastEachBound)
{
    const BoundCase cases[] = {
        {"right from x = 0", DIK_RIGHT, 57, 4.56f, true},
        {"left from x = 0", DIK_LEFT, 91, -7.28f, true},
        {"up from y = -4", DIK_UP, 119, 5.52f, false},
        {"down from y = -4", DIK_DOWN, 19, -5.52f, false},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        game.player.reset(100, {0.0f, -4.0f, 0.0f}, 3);
        EXPECT_EQ(holdAndCountMoves({c.key}, 300), c.moves);
        const Vector3 p = game.player.getPosition();
        EXPECT_NEAR(c.horizontal ? p.x : p.y, c.stopsNear, 1e-4);
        EXPECT_EQ(c.horizontal ? p.y : p.x, c.horizontal ? -4.0f : 0.0f);
    }
}

TEST_F(ControlsTest, RightAndLeftAtTheRightBoundMoveLeft)
{
    game.player.reset(100, {0.0f, -4.0f, 0.0f}, 3);
    holdAndCountMoves({DIK_RIGHT}, 100);
    const float atBound = game.player.getX();

    keys.hold({DIK_RIGHT, DIK_LEFT});
    game.handleInput();
    EXPECT_EQ(game.player.getX(), atBound - 0.08f);

    // Inside the bounds both act and cancel out; a diagonal moves on both axes.
    game.player.reset(100, {1.0f, 1.0f, 0.0f}, 3);
    game.handleInput();
    EXPECT_EQ(game.player.getX(), 1.0f + 0.08f - 0.08f);
    keys.hold({DIK_RIGHT, DIK_UP});
    game.handleInput();
    EXPECT_EQ(game.player.getY(), 1.0f + 0.08f);
}

TEST_F(ControlsTest, HeldSpaceFiresEvery24Passes)
{
    keys.hold({DIK_SPACE});
    seedQuietDice(100);
    std::vector<int> firedAt;
    for (int pass = 0; pass < 100; ++pass) {
        const std::size_t before = game.playerShots.size();
        game.handleInput();
        if (game.playerShots.size() > before) {
            firedAt.push_back(pass);
            const Shot& shot = game.playerShots.back();
            expectPosition(shot.position, 0.0f, -5.0f);
            expectPosition(shot.sphere.centre, 0.0f, -5.0f);
            EXPECT_EQ(shot.sphere.radius, static_cast<float>(kBulletModelRadius * 0.7));
        }
        game.updateWorld();
        // First drawn 0.17 above where it left.
        if (pass == 0) {
            EXPECT_EQ(game.playerShots.back().position.y, static_cast<float>(-5.0f + 0.17));
        }
    }
    EXPECT_EQ(firedAt, (std::vector<int>{0, 24, 48, 72, 96}));
}

TEST_F(ControlsTest, EnterOnTheIntroStartsPlayWithoutARestart)
{
    game.state = Intro;
    game.gameOverCountdown = 123;
    addEnemy(3.0f, 3.0f);
    keys.hold({DIK_RETURN, DIK_RIGHT, DIK_SPACE});

    game.handleInput();
    EXPECT_EQ(game.state, Playing);
    EXPECT_EQ(game.gameOverCountdown, 123);
    EXPECT_EQ(game.enemies.size(), 1u);
    expectPosition(game.player.getPosition(), 0.0f, -5.0f);
    EXPECT_TRUE(game.playerShots.empty());
    EXPECT_EQ(game.fireCooldown, 0);

    // Still held in play: the ship answers, Enter does nothing more.
    game.handleInput();
    EXPECT_EQ(game.state, Playing);
    EXPECT_EQ(game.gameOverCountdown, 123);
    EXPECT_EQ(game.enemies.size(), 1u);
    EXPECT_EQ(game.player.getX(), 0.08f);
    EXPECT_EQ(game.playerShots.size(), 1u);
}

TEST_F(ControlsTest, EnterOnGameOverRestarts)
{
    game.state = GameOver;
    game.score = 30;
    game.gameOverCountdown = 250;
    game.player.reset(0, {1.0f, 1.0f, 0.0f}, 0);
    game.player.setDestroyed(true);
    addEnemy(3.0f, 3.0f);
    addEnemyShot(1.0f, 1.0f);
    keys.hold({DIK_RETURN, DIK_RIGHT});

    game.handleInput();

    EXPECT_EQ(game.state, Playing);
    EXPECT_TRUE(game.enemies.empty());
    EXPECT_TRUE(game.enemyShots.empty());
    EXPECT_EQ(game.gameOverCountdown, 600);
    EXPECT_EQ(game.score, 30);
    EXPECT_FALSE(game.player.isDestroyed());
    expectPosition(game.player.getPosition(), 0.0f, -4.0f);
}

TEST_F(ControlsTest, ShipKeysActOnlyInPlay)
{
    const GameState states[] = {Intro, GameOver};
    for (GameState state : states) {
        SCOPED_TRACE(state);
        game.state = state;
        keys.hold({DIK_RIGHT, DIK_LEFT, DIK_UP, DIK_DOWN, DIK_SPACE});
        game.handleInput();
        EXPECT_EQ(game.state, state);
        expectPosition(game.player.getPosition(), 0.0f, -5.0f);
        EXPECT_TRUE(game.playerShots.empty());
        EXPECT_EQ(game.fireCooldown, 0);
    }
}

TEST_F(ControlsTest, EscapeQuitsInEveryState)
{
    const GameState states[] = {Intro, Playing, GameOver};
    for (GameState state : states) {
        SCOPED_TRACE(state);
        g_quitRequested = 0;
        game.state = state;
        keys.hold({DIK_ESCAPE});
        game.handleInput();
        EXPECT_EQ(g_quitRequested, 1);
        EXPECT_EQ(game.state, state);
    }
}

TEST_F(ControlsTest, OnlyTheHighBitOfTheMainKeysCounts)
{
    keys.held.fill(0);
    for (int code : {DIK_RIGHT, DIK_SPACE, DIK_ESCAPE})
        keys.held[code] = 0x7F;
    // Keypad keys have codes of their own.
    for (int code : {DIK_NUMPADENTER, DIK_NUMPAD6, DIK_NUMPAD8})
        keys.held[code] = 0x80;
    game.state = Intro;
    game.handleInput();
    EXPECT_EQ(game.state, Intro);
    game.state = Playing;
    game.handleInput();
    expectPosition(game.player.getPosition(), 0.0f, -5.0f);
    EXPECT_TRUE(game.playerShots.empty());
    EXPECT_EQ(g_quitRequested, 0);
    EXPECT_EQ(keys.readCalls, 2);
    EXPECT_EQ(keys.lastReadSize, 256u);
}

TEST_F(ControlsTest, KeysComeBackAfterTheWindowReturnsToTheFront)
{
    keys.hold({DIK_RIGHT, DIK_SPACE, DIK_ESCAPE});
    keys.loseFocus();

    // In the background: passes without keys, each asking for the keyboard.
    for (int pass = 0; pass < 3; ++pass)
        game.handleInput();
    expectPosition(game.player.getPosition(), 0.0f, -5.0f);
    EXPECT_TRUE(game.playerShots.empty());
    EXPECT_EQ(g_quitRequested, 0);
    EXPECT_EQ(keys.readCalls, 3);
    EXPECT_EQ(keys.acquireCalls, 3);

    // Back in front: this pass's read still fails, its Acquire succeeds.
    keys.regainFocus();
    game.handleInput();
    EXPECT_EQ(g_quitRequested, 0);
    EXPECT_EQ(keys.acquireCalls, 4);

    game.handleInput();
    EXPECT_EQ(game.player.getX(), 0.08f);
    EXPECT_EQ(game.playerShots.size(), 1u);
    EXPECT_EQ(g_quitRequested, 1);
    EXPECT_EQ(keys.acquireCalls, 4) << "no Acquire while reads succeed";
}

TEST_F(ControlsTest, FailedReadOnTheIntroIgnoresEnter)
{
    game.state = Intro;
    keys.hold({DIK_RETURN});
    keys.loseFocus();
    game.handleInput();
    EXPECT_EQ(game.state, Intro);
}

TEST_F(ControlsTest, NoKeyboardMeansNoKeys)
{
    game.keyboard.inputDevice = nullptr;
    addEnemy(3.0f, 3.0f);
    seedQuietDice(2);
    game.advancePass();
    EXPECT_EQ(game.state, Playing);
    EXPECT_EQ(g_quitRequested, 0);
    EXPECT_EQ(game.enemies.front().getY(), 3.0f - 0.05f);
}

}  // namespace
