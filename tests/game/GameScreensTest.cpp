// The game's own frames on a real window and device (run on Xvfb): the
// game-over overlay and its countdown, a frame whose scene cannot begin, the
// background's wrap and draw limit, the intro blink and the life icons.
// Pixels come from the frame the device presented last.
#include <gtest/gtest.h>

#include <compat_test_hooks.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/Game.h"
#include "ScratchGameEnvironment.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
    int r, g, b;
};

const Rgb kGameOverRed = {0xFF, 0x14, 0x14};
const Rgb kPromptRed = {0xCC, 0x22, 0x22};
const float kHidden = -5000.0f;  // below the draw limit for far more than a test's frames

struct Box {
    int left, top, right, bottom;  // right and bottom exclusive
};

struct Found {
    int count = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    double centre() const { return (left + right) / 2.0; }
};

class Frame {
public:
    std::vector<DWORD> pixels;
    UINT width = 0, height = 0;

    Rgb at(int x, int y) const
    {
        const DWORD p = pixels[static_cast<size_t>(y) * width + x];
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }

    // Pixels in the box within tol of a colour, with their bounds.
    Found find(Rgb colour, int tol, Box box) const
    {
        Found f;
        for (int y = std::max(0, box.top); y < std::min<int>(height, box.bottom); ++y)
            for (int x = std::max(0, box.left); x < std::min<int>(width, box.right); ++x) {
                const Rgb p = at(x, y);
                if (std::abs(p.r - colour.r) <= tol && std::abs(p.g - colour.g) <= tol &&
                    std::abs(p.b - colour.b) <= tol) {
                    ++f.count;
                    f.left = std::min(f.left, x);
                    f.right = std::max(f.right, x);
                    f.top = std::min(f.top, y);
                    f.bottom = std::max(f.bottom, y);
                }
            }
        return f;
    }

    int notBlack(Box box) const
    {
        int n = 0;
        for (int y = std::max(0, box.top); y < std::min<int>(height, box.bottom); ++y)
            for (int x = std::max(0, box.left); x < std::min<int>(width, box.right); ++x) {
                const Rgb p = at(x, y);
                if (p.r + p.g + p.b > 30)
                    ++n;
            }
        return n;
    }
};

Frame lastFrame()
{
    Frame frame;
    const HRESULT hr = compatReadLastFrame(g_device, frame.pixels, frame.width, frame.height);
    EXPECT_TRUE(SUCCEEDED(hr)) << "reading back the presented frame failed: " << std::hex << hr;
    EXPECT_EQ(frame.width, 744u);
    EXPECT_EQ(frame.height, 575u);
    return frame;
}

// A solid picture of the given size, written as a baseline JPEG.
void writeSolidJpeg(const std::string& path, int width, int height, unsigned char r, unsigned char g,
                    unsigned char b)
{
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(encoder, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_444, 95, 0), 0);
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(jpeg, 1, size, file);
    std::fclose(file);
    tjFree(jpeg);
    tjDestroy(encoder);
}

using GameEnvironment = ScratchGameEnvironment;

class GameScreens : public ::testing::Test {
protected:
    Game& game = *GameEnvironment::game;

    void SetUp() override
    {
        ASSERT_NE(g_device, nullptr);
        game.returnToIntro();
        game.textLabel.counter = 0;
        hideBackground();
    }

    // Nothing behind the play screen: the frame is black but for what a test draws.
    void hideBackground()
    {
        game.backgroundImage.setPosition(0.0f, kHidden);
        game.backgroundImage.setSecondPosition(0.0f, kHidden);
    }

    // The background's first or second copy, by its row.
    float copyY(bool first)
    {
        return first ? game.backgroundImage.getPositionY() : game.backgroundImage.getSecondPositionY();
    }
    void setCopyY(bool first, float y)
    {
        first ? game.backgroundImage.setPosition(0.0f, y) : game.backgroundImage.setSecondPosition(0.0f, y);
    }

    void enterGameOver()
    {
        game.state = GameOver;
        game.player.health = 0;
        game.player.lives = 0;
        game.player.setDestroyed(true);
    }

    static constexpr Box kPromptBox = {10, 518, 165, 562};
    static constexpr Box kOverlayPromptBox = {150, 296, 470, 324};
    static constexpr Box kCountdownBox = {250, 325, 390, 352};
};

TEST_F(GameScreens, GameOverDrawsTheOverlayAndCountsDownToTheIntro)
{
    enterGameOver();
    game.enemies.push_back(Fighter{});
    game.renderFrame();
    EXPECT_EQ(game.gameOverCountdown, 599);
    EXPECT_EQ(game.state, GameOver);

    Frame frame = lastFrame();
    const Found prompt = frame.find(kGameOverRed, 40, kOverlayPromptBox);
    ASSERT_GT(prompt.count, 100) << "no red game-over prompt around (307, 300)";
    EXPECT_NEAR(prompt.centre(), 307.5, 5.0);
    EXPECT_GE(prompt.top, 300);
    EXPECT_LE(prompt.top, 310);
    const Found first = frame.find(kGameOverRed, 40, kCountdownBox);
    ASSERT_GT(first.count, 30) << "no red countdown around (320, 320)";
    EXPECT_NEAR(first.centre(), 320.0, 5.0);
    EXPECT_GE(first.top, 320);

    for (int drawn = 1; drawn < 599; ++drawn)
        game.renderFrame();
    EXPECT_EQ(game.state, GameOver);
    EXPECT_EQ(game.gameOverCountdown, 1);
    // "1" is a narrower text than "599", on the same centre.
    const Found last = lastFrame().find(kGameOverRed, 40, kCountdownBox);
    ASSERT_GT(last.count, 10);
    EXPECT_LT(last.right - last.left, (first.right - first.left) / 2);
    EXPECT_NEAR(last.centre(), 320.0, 5.0);

    // The 600th frame shows 0 and hands over to the intro.
    game.renderFrame();
    EXPECT_EQ(game.state, Intro);
    EXPECT_EQ(game.gameOverCountdown, 600);
    EXPECT_TRUE(game.enemies.empty());
    EXPECT_FALSE(game.player.isDestroyed());
    EXPECT_EQ(game.player.getY(), -4.0f);
    EXPECT_EQ(game.player.getLives(), 3);
}

TEST_F(GameScreens, AFrameWhoseSceneCannotBeginMovesNothingYetPresents)
{
    for (const GameState state : {Intro, Playing, GameOver}) {
        SCOPED_TRACE(state);
        game.returnToIntro();
        game.backgroundImage.setPosition(0.0f, -400.0f);
        game.backgroundImage.setSecondPosition(0.0f, -1400.0f);
        if (state == GameOver)
            enterGameOver();
        else
            game.state = state;

        game.renderFrame();
        ASSERT_GT(lastFrame().notBlack({0, 0, 744, 575}), 10000) << "a normal frame shows nothing";
        const float firstY = game.backgroundImage.getPositionY();
        const float secondY = game.backgroundImage.getSecondPositionY();
        const int counter = game.textLabel.counter;
        const int countdown = game.gameOverCountdown;

        // A scene already open makes the frame's own BeginScene fail.
        ASSERT_TRUE(SUCCEEDED(g_device->BeginScene()));
        game.renderFrame();
        g_device->EndScene();

        EXPECT_EQ(game.backgroundImage.getPositionY(), firstY);
        EXPECT_EQ(game.backgroundImage.getSecondPositionY(), secondY);
        EXPECT_EQ(game.textLabel.counter, counter);
        EXPECT_EQ(game.gameOverCountdown, countdown);
        EXPECT_EQ(game.state, state);
        // Presented all the same: the cleared, empty frame.
        EXPECT_EQ(lastFrame().notBlack({0, 0, 744, 575}), 0);
    }
}

TEST_F(GameScreens, BackgroundWrapsOnlyPast600)
{
    game.state = Playing;
    // Each copy in turn; the other stays out of the way.
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first copy" : "second copy");
        hideBackground();
        const auto y = [&] { return copyY(first); };
        const auto set = [&](float v) { setCopyY(first, v); };
        set(599.65f);
        game.renderFrame();
        ASSERT_EQ(y(), 600.0f) << "the scroll did not land on exactly 600";
        game.renderFrame();
        EXPECT_EQ(y(), -1400.0f) << "a copy at 600.35 is not moved to -1400";
    }
}

TEST_F(GameScreens, BackgroundCopyAtExactlyMinus1000IsNotDrawn)
{
    // A picture taller than 1000 rows shows whether a copy at -1000 is drawn.
    SpriteImage tall;
    writeSolidJpeg((GameEnvironment::folder / "tall.jpg").string(), 744, 1200, 0, 200, 0);
    tall.load(g_device, "tall.jpg", 0xFFFFFFFF);
    ASSERT_NE(tall.texture, nullptr);
    std::swap(tall.texture, game.backgroundImage.texture);
    std::swap(tall.scale, game.backgroundImage.scale);

    game.state = Playing;
    game.player.setDestroyed(true);
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first copy" : "second copy");
        hideBackground();
        const auto y = [&] { return copyY(first); };
        const auto set = [&](float v) { setCopyY(first, v); };
        set(-1000.35f);
        game.renderFrame();
        ASSERT_EQ(y(), -1000.0f) << "the scroll did not land on exactly -1000";
        EXPECT_EQ(lastFrame().find({0, 200, 0}, 30, {0, 100, 744, 190}).count, 0) << "drawn at -1000";
        game.renderFrame();
        const Frame frame = lastFrame();
        EXPECT_GT(frame.find({0, 200, 0}, 30, {0, 100, 744, 190}).count, 744 * 80) << "not drawn at -999.65";
        EXPECT_EQ(frame.find({0, 200, 0}, 30, {0, 210, 744, 575}).count, 0) << "drawn past its height";
    }
    std::swap(tall.texture, game.backgroundImage.texture);
    std::swap(tall.scale, game.backgroundImage.scale);
}

TEST_F(GameScreens, IntroPromptShowsOnCounterValues1To59Of120)
{
    game.state = Intro;
    const auto promptPixels = [&](int value) {
        game.textLabel.counter = value - 1;
        game.renderFrame();
        EXPECT_EQ(game.textLabel.counter, value == 120 ? 0 : value);
        return lastFrame().find(kPromptRed, 30, kPromptBox).count;
    };
    const int hidden = promptPixels(60);
    const int shown = promptPixels(1);
    ASSERT_GT(shown, hidden + 40) << "the prompt does not show at 1";
    const std::pair<int, bool> cases[] = {{2, true}, {59, true}, {61, false}, {119, false}, {120, false}};
    for (const auto& [value, visible] : cases) {
        SCOPED_TRACE(value);
        const int n = promptPixels(value);
        if (visible) {
            EXPECT_GT(n, hidden + 40);
        } else {
            EXPECT_LE(n, hidden + 5);
        }
    }
    // After 120 the cycle starts again, shown.
    game.renderFrame();
    EXPECT_EQ(game.textLabel.counter, 1);
    EXPECT_GT(lastFrame().find(kPromptRed, 30, kPromptBox).count, hidden + 40);
}

TEST_F(GameScreens, OneLifeIconPerSpareShipFrom625)
{
    game.state = Playing;
    const int w = static_cast<int>(game.livesImage.getImageInfo().Width);
    const int h = static_cast<int>(game.livesImage.getImageInfo().Height);
    ASSERT_GT(w, 8);
    ASSERT_GT(h, 8);
    ASSERT_LE(w, 40) << "icons wider than their spacing";
    // Below the score text, where only the icons are drawn.
    const int top = 72, bottom = 70 + h;
    const std::pair<int, int> cases[] = {{3, 3}, {2, 2}, {1, 1}, {0, 0}, {-1, 0}};
    for (const auto& [lives, icons] : cases) {
        SCOPED_TRACE(lives);
        game.player.lives = lives;
        game.renderFrame();
        const Frame frame = lastFrame();
        std::vector<int> lefts;
        for (int i = 0; i < 3; ++i) {
            const int x = 625 + 40 * i;
            const int n = frame.notBlack({x, top, x + w, bottom});
            if (i >= icons) {
                EXPECT_EQ(n, 0) << "icon " << i << " drawn";
                continue;
            }
            EXPECT_GT(n, 20) << "no icon " << i;
            for (int col = x; col < x + w; ++col)
                if (frame.notBlack({col, top, col + 1, bottom}) > 0) {
                    lefts.push_back(col);
                    break;
                }
        }
        // Each icon is the same picture, so their left edges stand exactly 40 apart.
        for (size_t i = 1; i < lefts.size(); ++i)
            EXPECT_EQ(lefts[i] - lefts[i - 1], 40);
        // Nothing left of the first icon's place, nor right of the last one's.
        EXPECT_EQ(frame.notBlack({540, top, 625, bottom}), 0);
        if (icons < 3) {
            EXPECT_EQ(frame.notBlack({625 + 40 * icons, top, 744, bottom}), 0);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GameEnvironment("game-test"));
    return RUN_ALL_TESTS();
}
