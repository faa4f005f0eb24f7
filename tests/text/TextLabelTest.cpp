// The game's text label on the software device: the rectangle it makes from
// a point, where its texts land (centred on x / 2, top at y), and its counter.
#include "FakeDevice.h"
#include "InkBox.h"
#include "font_cache_probe.h"
#include "graphics/TextLabel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each test draws through a real label and font onto a software device, then checks the label's
// rectangle, the ink box of the device's pixels or the device's reference count. Labels are locals
// of the test body, so their fonts are gone before TearDown gives up the device and empties the
// font cache. Only after both steps can the counters show the device destroyed and no texture
// left.
class TextLabelOnFakeDevice : public ::testing::Test {
protected:
    fake::Counters counters;
    fake::Device* device = new fake::Device(counters);

    // The width the font gives the text, as DrawText measures it.
    static LONG widthOf(TextLabel& label, const char* text)
    {
        // DT_CALCRECT only measures: it widens the empty rectangle to fit the text and draws
        // nothing, so the frame and the colour do not matter.
        RECT r{0, 0, 0, 0};
        label.font->DrawTextA(text, -1, &r, DT_CALCRECT, 0);
        return r.right - r.left;
    }

    ink::Box inked() const { return ink::inkedBox(device->pixels, device->width, device->height, 0xFF000000u); }

    void TearDown() override
    {
        // This gives up the fixture's own reference. Idle cache entries can still hold the device,
        // so its destruction is checked after they are dropped.
        device->Release();
        compat_font::dropIdleEntries();
        EXPECT_TRUE(counters.deviceDestroyed);
        EXPECT_EQ(counters.liveTextures, 0);
    }
};

TEST_F(TextLabelOnFakeDevice, RectangleIsThePointTruncatedWithRightAndBottomZero)
{
    TextLabel label;
    ASSERT_EQ(label.create(device), D3D_OK);
    struct Case {
        float x, y;
        RECT expected;
    };
    // Truncation goes towards zero: -1.5 becomes -1 and -0.5 becomes 0, where floor would give -2
    // and -1.
    const Case cases[] = {
        {170.9f, 525.5f, {170, 525, 0, 0}},
        {-0.5f, 20.0f, {0, 20, 0, 0}},
        {-1.5f, -2.7f, {-1, -2, 0, 0}},
        {1360.0f, 40.0f, {1360, 40, 0, 0}},
    };
    for (const Case& c : cases) {
        label.draw("Score: 0", c.x, c.y, 0xFF3232FF);
        EXPECT_EQ(label.rect.left, c.expected.left) << c.x;
        EXPECT_EQ(label.rect.top, c.expected.top) << c.y;
        EXPECT_EQ(label.rect.right, 0);
        EXPECT_EQ(label.rect.bottom, 0);
    }
}

TEST_F(TextLabelOnFakeDevice, TextAt1360IsCentredOnColumn680AndDrawnWhole)
{
    TextLabel label;
    label.create(device);
    const LONG w = widthOf(label, "Health: 100");
    label.draw("Health: 100", 1360.0f, 20.0f, 0xFF3232FF);
    const ink::Box box = inked();
    ASSERT_FALSE(box.empty());
    // Centring between left = 1360 and right = 0 puts the middle at 680; a width of 100 would
    // start at 630.
    const LONG left = (1360 - w) / 2;
    EXPECT_NEAR(box.left, left, 1);
    EXPECT_NEAR(box.right + 1, left + w, 2); // the last digit's side bearing
    EXPECT_NEAR(box.centreX(), 680.0, 1.5);
    EXPECT_GE(box.top, 20);
    EXPECT_LE(box.bottom, 20 + 28);
}

TEST_F(TextLabelOnFakeDevice, LeftEdgeIsTheFloorOfHalfThePointLessTheWidth)
{
    TextLabel label;
    label.create(device);
    // The game-over prompt at 615, and texts of odd and even width at 200.
    const char* texts[] = {"Continue = Enter~~~Exit = Esc", "FPS: 0.000000", "FPS: 61.234567", "0"};
    const float xs[] = {615.0f, 200.0f, 200.0f, 640.0f};
    for (int i = 0; i < 4; ++i) {
        // Without this the previous text's pixels would join the next ink box.
        device->clear(0xFF000000);
        const LONG w = widthOf(label, texts[i]);
        label.draw(texts[i], xs[i], 300.0f, 0xFFFF1414);
        const ink::Box box = inked();
        ASSERT_FALSE(box.empty()) << texts[i];
        // Floor matters once the text is wider than x: 200 less 201 halves to -0.5, which gives
        // -1, while integer division would give 0.
        const LONG left = LONG(std::floor((double(xs[i]) - w) / 2));
        EXPECT_NEAR(box.left, left, 1) << texts[i];
        EXPECT_GE(box.top, 300) << texts[i];
    }
}

TEST_F(TextLabelOnFakeDevice, CounterAddsAndReads)
{
    TextLabel label;
    label.create(device);
    EXPECT_EQ(label.addToCounter(1), 1);
    // Adding 0 reads the counter without changing it.
    EXPECT_EQ(label.addToCounter(0), 1);
    EXPECT_EQ(label.addToCounter(-1), 0);
}

TEST_F(TextLabelOnFakeDevice, DestructionReleasesTheFontOnce)
{
    // Release returns the count that remains, so the pair reads the current count and leaves it
    // unchanged.
    const ULONG before = (device->AddRef(), device->Release());
    {
        TextLabel label;
        label.create(device);
        EXPECT_GT((device->AddRef(), device->Release()), before);
    }
    // Only the cache's own hold on the device is left; dropping it ends all.
    compat_font::dropIdleEntries();
    EXPECT_EQ((device->AddRef(), device->Release()), before);
}

TEST(TextLabel, WithoutAFontDrawsNothingAndSetsTheRectangle)
{
    TextLabel label;
    EXPECT_EQ(label.addToCounter(0), 0);
    // The draw fails for lack of a font, yet the rectangle is still set from the point.
    EXPECT_TRUE(FAILED(label.draw("x", 170.9f, 525.5f, 0xFFFFFFFF)));
    EXPECT_EQ(label.rect.left, 170);
    EXPECT_EQ(label.rect.top, 525);
}

} // namespace
