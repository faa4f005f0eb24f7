// Game controllers folded into the keyboard snapshot: what each button and
// stick position stands for, the fold's place in the controls (after a read
// that succeeded), and slots taken and let go as pads come and go.
#include "CoreFixture.h"
#include "ScriptedGamepads.h"
#include "game/Controllers.h"

#include <set>

namespace {

std::set<int> downKeys(const BYTE* keys)
{
    std::set<int> down;
    for (int k = 0; k < 256; ++k)
        if (keys[k] & 0x80)
            down.insert(k);
    return down;
}

XINPUT_GAMEPAD padWith(WORD buttons, SHORT x = 0, SHORT y = 0)
{
    XINPUT_GAMEPAD pad{};
    pad.wButtons = buttons;
    pad.sThumbLX = x;
    pad.sThumbLY = y;
    return pad;
}

}  // namespace

TEST(FoldGamepad, ButtonsAndTheLeftStickAreTheKeysTheyStandFor)
{
    struct Case {
        const char* name;
        XINPUT_GAMEPAD pad;
        std::set<int> keys;
    };
    const SHORT past = XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE + 1;
    const SHORT within = XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE;
    const Case cases[] = {
        {"nothing held", padWith(0), {}},
        {"d-pad up", padWith(XINPUT_GAMEPAD_DPAD_UP), {DIK_UP}},
        {"d-pad down", padWith(XINPUT_GAMEPAD_DPAD_DOWN), {DIK_DOWN}},
        {"d-pad left", padWith(XINPUT_GAMEPAD_DPAD_LEFT), {DIK_LEFT}},
        {"d-pad right", padWith(XINPUT_GAMEPAD_DPAD_RIGHT), {DIK_RIGHT}},
        {"A", padWith(XINPUT_GAMEPAD_A), {DIK_SPACE}},
        {"Start", padWith(XINPUT_GAMEPAD_START), {DIK_RETURN}},
        {"Back", padWith(XINPUT_GAMEPAD_BACK), {DIK_ESCAPE}},
        {"buttons the game has no use for",
         padWith(XINPUT_GAMEPAD_B | XINPUT_GAMEPAD_X | XINPUT_GAMEPAD_Y | XINPUT_GAMEPAD_LEFT_SHOULDER |
                 XINPUT_GAMEPAD_RIGHT_SHOULDER | XINPUT_GAMEPAD_LEFT_THUMB | XINPUT_GAMEPAD_RIGHT_THUMB),
         {}},
        {"stick right, past the dead zone", padWith(0, past, 0), {DIK_RIGHT}},
        {"stick left, past the dead zone", padWith(0, -past, 0), {DIK_LEFT}},
        {"stick up (positive), past the dead zone", padWith(0, 0, past), {DIK_UP}},
        {"stick down, past the dead zone", padWith(0, 0, -past), {DIK_DOWN}},
        {"stick at the dead zone's edge", padWith(0, within, -within), {}},
        {"stick at its full throw", padWith(0, -32768, 32767), {DIK_LEFT, DIK_UP}},
        {"stick on a diagonal", padWith(0, 23170, -23170), {DIK_RIGHT, DIK_DOWN}},
        {"d-pad and stick together", padWith(XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_A, past, 0),
         {DIK_UP, DIK_RIGHT, DIK_SPACE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BYTE keys[256] = {};
        foldGamepad(c.pad, keys);
        EXPECT_EQ(downKeys(keys), c.keys);
    }

    // The triggers and the right stick count for nothing.
    XINPUT_GAMEPAD others{};
    others.bLeftTrigger = others.bRightTrigger = 255;
    others.sThumbRX = others.sThumbRY = -32768;
    BYTE keys[256] = {};
    foldGamepad(others, keys);
    EXPECT_TRUE(downKeys(keys).empty());
}

TEST(FoldGamepad, AddsToTheKeyboardAndClearsNothing)
{
    BYTE keys[256] = {};
    keys[DIK_LEFT] = 0x80;
    keys[DIK_A] = 0x80;
    keys[DIK_SPACE] = 0x01;  // a low bit the platform may leave there
    foldGamepad(padWith(XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_RIGHT), keys);
    EXPECT_EQ(downKeys(keys), (std::set<int>{DIK_LEFT, DIK_A, DIK_SPACE, DIK_RIGHT}));
    EXPECT_EQ(keys[DIK_SPACE], 0x81);
}

namespace {

class ControllersTest : public CoreTest {
protected:
    ScriptedGamepads& pads = ScriptedGamepads::current();

    ControllersTest()
    {
        pads = ScriptedGamepads{};
        game.gamepad.getState = &ScriptedGamepads::getState;
    }
    ~ControllersTest() override { game.gamepad.getState = nullptr; }

    void plug(int slot, XINPUT_GAMEPAD pad)
    {
        pads.plugged[slot] = true;
        pads.pads[slot] = pad;
    }
};

}  // namespace

TEST_F(ControllersTest, APadPlaysAsTheKeysDo)
{
    plug(0, padWith(XINPUT_GAMEPAD_DPAD_RIGHT | XINPUT_GAMEPAD_A));
    game.handleInput();
    EXPECT_EQ(game.player.getX(), 0.08f);
    EXPECT_EQ(game.playerShots.size(), 1u);

    // The stick on one pad and Start on another, in the slots after it.
    pads.plugged[0] = false;
    plug(2, padWith(0, 0, 20000));
    plug(3, padWith(XINPUT_GAMEPAD_START));
    game.state = Intro;
    for (int pass = 0; pass <= GamepadDevice::kEmptySlotPasses && game.state == Intro; ++pass)
        game.handleInput();
    EXPECT_EQ(game.state, Playing);
    game.handleInput();
    EXPECT_EQ(game.player.getY(), -5.0f + 0.08f) << "the stick held up moved the ship";

    plug(1, padWith(XINPUT_GAMEPAD_BACK));
    for (int pass = 0; pass <= GamepadDevice::kEmptySlotPasses && !g_quitRequested; ++pass)
        game.handleInput();
    EXPECT_EQ(g_quitRequested, 1);
}

TEST_F(ControllersTest, AFailedKeyboardReadTakesNothingFromThePads)
{
    plug(0, padWith(XINPUT_GAMEPAD_BACK | XINPUT_GAMEPAD_START | XINPUT_GAMEPAD_DPAD_RIGHT | XINPUT_GAMEPAD_A));
    keys.loseFocus();
    for (int pass = 0; pass < 3; ++pass)
        game.handleInput();
    expectPosition(game.player.getPosition(), 0.0f, -5.0f);
    EXPECT_TRUE(game.playerShots.empty());
    EXPECT_EQ(g_quitRequested, 0);
    EXPECT_EQ(pads.asked[0], 0);

    keys.regainFocus();
    game.handleInput();  // acquires again; this pass has no keys
    game.handleInput();
    EXPECT_EQ(g_quitRequested, 1);
    EXPECT_EQ(game.player.getX(), 0.08f);
}

TEST_F(ControllersTest, EmptySlotsAreAskedOnceASecondAndPadsEveryPass)
{
    // Passes 0, 60 and 120 of 180 ask; 180 would be the fourth.
    const int passes = 3 * GamepadDevice::kEmptySlotPasses;
    for (int pass = 0; pass < passes; ++pass)
        game.handleInput();
    for (int slot = 0; slot < XUSER_MAX_COUNT; ++slot)
        EXPECT_EQ(pads.asked[slot], 3) << "slot " << slot;
    game.handleInput();
    EXPECT_EQ(pads.asked[0], 4);

    // Plugged in during play: taken within a second's passes, then read in
    // every pass; pulled out: let go at once.
    plug(1, padWith(XINPUT_GAMEPAD_DPAD_LEFT));
    int taken = 0;
    while (game.player.getX() == 0.0f && taken <= GamepadDevice::kEmptySlotPasses) {
        game.handleInput();
        ++taken;
    }
    EXPECT_EQ(taken, GamepadDevice::kEmptySlotPasses) << "taken in the next pass that asks";
    const int askedWhenTaken = pads.asked[1];
    for (int pass = 0; pass < 10; ++pass)
        game.handleInput();
    EXPECT_EQ(pads.asked[1], askedWhenTaken + 10);
    const float left = game.player.getX();
    EXPECT_FLOAT_EQ(left, -0.08f * 11);

    pads.plugged[1] = false;
    game.handleInput();
    game.handleInput();
    EXPECT_EQ(game.player.getX(), left);
    EXPECT_EQ(pads.asked[1], askedWhenTaken + 11) << "an empty slot again";
}

TEST_F(ControllersTest, NoControllerDllMeansTheKeyboardAlone)
{
    plug(0, padWith(XINPUT_GAMEPAD_A));
    game.gamepad.getState = nullptr;
    keys.hold({DIK_RIGHT});
    game.handleInput();
    EXPECT_EQ(game.player.getX(), 0.08f);
    EXPECT_TRUE(game.playerShots.empty());
    EXPECT_EQ(pads.asked[0], 0);
}
