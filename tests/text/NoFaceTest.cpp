// With no face to be found (fontconfig given a configuration without fonts),
// making the status font fails, says so in one line on standard error, and
// says it once however often the font is asked for again.
#include "FakeDevice.h"
#include "font_cache_probe.h"
#include "game/Globals.h"
#include "graphics/TextLabel.h"

#include <d3dx8.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NoFace, TheStatusFontFailsWithOneLineOnStandardError)
{
    fake::Counters counters;
    auto* device = new fake::Device(counters);
    testing::internal::CaptureStderr();
    ID3DXFont* font = reinterpret_cast<ID3DXFont*>(1);
    EXPECT_EQ(D3DXCreateFontIndirect(device, &g_hudFont, &font), E_FAIL);
    EXPECT_EQ(font, nullptr);
    const uint64_t lookups = compat_font::cacheStats().faceLookups;
    for (int frame = 0; frame < 3; ++frame) {
        TextLabel overlay;
        EXPECT_TRUE(FAILED(overlay.create(device)));
        EXPECT_EQ(overlay.draw("Continue", 615.0f, 300.0f, 0xFFFF1414), D3DERR_INVALIDCALL);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "d3dx8: no font face found for \"Times New Roman\" (height 28); text in it is not drawn\n");
    EXPECT_EQ(compat_font::cacheStats().faceLookups, lookups) << "a known failure is not searched again";
    EXPECT_EQ(compat_font::cacheStats().entries, 0u);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_TRUE(counters.deviceDestroyed);
}

} // namespace
