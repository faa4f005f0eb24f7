// The game's SpriteImage and SpriteRenderer on the in-memory device: the
// positions, the scroll, the scale factors for a kept and a padded texture,
// the image information, and the white, unrotated draw.
#include "PictureDevice.h"
#include "PictureFixtures.h"

#include "graphics/SpriteImage.h"
#include "graphics/SpriteRenderer.h"

#include <gtest/gtest.h>

using namespace picture_test;

// Drives the picture and its renderer against a FakeDevice and reads the results back from the
// device's records. The first three tests follow an image from construction through load, where
// the scale is the picture's size divided by the texture's size. The last hands such a scale to a
// renderer, whose create must succeed before begin, draw and end will work. Inner scopes destroy
// the image or renderer while the device still lives, so that its counters can be read afterwards.
TEST(SpriteImage, StartsAtTheOriginAndScrollsDownInSteps)
{
    SpriteImage image;
    EXPECT_EQ(image.getPosition().x, 0.0f);
    EXPECT_EQ(image.getPosition().y, 0.0f);
    EXPECT_EQ(image.getSecondPosition().x, 0.0f);
    EXPECT_EQ(image.getSecondPosition().y, 0.0f);
    EXPECT_EQ(image.getTexture(), nullptr);

    // The two x values differ and are not zero, so a scroll that touched x or mixed up the two
    // positions would show.
    image.setPosition(3.0f, 0.0f);
    image.setSecondPosition(-2.0f, 0.0f);
    image.scroll();
    image.scroll();
    // 0.35 is added in double precision and stored in single each time.
    const float expected = static_cast<float>(static_cast<float>(0.0 + 0.35) + 0.35);
    EXPECT_EQ(image.getPositionY(), expected);
    EXPECT_EQ(image.getSecondPositionY(), expected);
    EXPECT_EQ(expected, 0.7f);
    EXPECT_EQ(image.getPosition().x, 3.0f);
    EXPECT_EQ(image.getSecondPosition().x, -2.0f);
}

// Loads one 750 x 600 picture on two devices. With padding, both sides of the texture become 1024,
// so the scale is 750 / 1024 = 0.732421875 by 600 / 1024 = 0.5859375; without it the texture keeps
// the picture's size and the scale is exactly 1. These quotients are exact in binary, so EXPECT_EQ
// can compare them.
TEST(SpriteImage, ScaleBringsThePictureBackToItsOwnSize)
{
    const std::string path = writeTempFile("back.jpg", makeJpeg(750, 600, Pixels(750 * 600, 0xFFFFFFFF), 90));
    struct Case {
        bool powerOfTwo;
        float x, y;
        UINT textureWidth;
    };
    for (const Case& c : {Case{false, 1.0f, 1.0f, 750}, Case{true, 0.732421875f, 0.5859375f, 1024}}) {
        SCOPED_TRACE(c.powerOfTwo ? "device that pads to powers of two" : "this device");
        FakeDevice device;
        device.roundToPowerOfTwo = c.powerOfTwo;
        {
            SpriteImage image;
            image.load(&device, path.c_str(), 0xFFFFFFFF);
            ASSERT_NE(image.getTexture(), nullptr);
            EXPECT_EQ(image.levelDesc.Width, c.textureWidth);
            EXPECT_EQ(image.getScale().x, c.x);
            EXPECT_EQ(image.getScale().y, c.y);
            // The information keeps the file's 750 x 600 even where the texture is 1024 wide,
            // while levelDesc describes the texture.
            const D3DXIMAGE_INFO info = image.getImageInfo();
            EXPECT_EQ(info.Width, 750u);
            EXPECT_EQ(info.Height, 600u);
            EXPECT_EQ(info.Depth, 1u);
            EXPECT_EQ(info.MipLevels, 1u);
            EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
            EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
            // Keyed pictures get an alpha channel.
            EXPECT_EQ(image.levelDesc.Format, D3DFMT_A8R8G8B8);
        }
        EXPECT_EQ(device.texturesAlive, 0); // released with the image
    }
}

// Covers a path with no file and a JPEG cut to two thirds of its bytes. The creation count must
// stay 0, so a texture made first and released after a failed decode would not pass.
TEST(SpriteImage, MissingOrCorruptPictureLeavesNoTexture)
{
    Bytes corrupt = makeJpeg(16, 16, Pixels(256, 0xFF336699), 90);
    corrupt.resize(corrupt.size() * 2 / 3);
    for (const std::string& path : {std::string("Data/no-such-picture.jpg"), writeTempFile("cut.jpg", corrupt)}) {
        FakeDevice device;
        SpriteImage image;
        image.load(&device, path.c_str(), 0xFFFFFFFF);
        EXPECT_EQ(image.getTexture(), nullptr) << path;
        EXPECT_EQ(device.texturesCreated, 0) << path;
    }
}

// Uses the padded case's scale: 1024 * 0.732421875 = 750 and 1024 * 0.5859375 = 600. Drawn at y =
// -1400, the quad therefore ends at -800, before the half pixel is taken off.
TEST(SpriteRenderer, DrawsTheWholeTextureWhiteAtTheScaledSize)
{
    FakeDevice device;
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device.CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    {
        SpriteRenderer renderer;
        ASSERT_EQ(renderer.create(&device), D3D_OK);
        EXPECT_EQ(renderer.begin(), D3D_OK);
        EXPECT_EQ(renderer.draw(texture, D3DXVECTOR2(0.732421875f, 0.5859375f), D3DXVECTOR2(0.0f, -1400.0f)), D3D_OK);
        EXPECT_EQ(renderer.end(), D3D_OK);
        ASSERT_EQ(device.draws.size(), 1u);
        // Must match the recorded bytes field for field: a transformed position, a colour and one
        // texture coordinate pair, 28 bytes in all.
        struct Vertex {
            float x, y, z, rhw;
            D3DCOLOR colour;
            float u, v;
        };
        // Vertex 0 is the top-left corner and vertex 3 the bottom-right, so these two give the
        // quad's whole extent.
        const auto* v = reinterpret_cast<const Vertex*>(device.draws[0].vertices.data());
        EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
        // On pixel edges, half a pixel before the centres.
        EXPECT_FLOAT_EQ(v[0].x, -0.5f);
        EXPECT_FLOAT_EQ(v[0].y, -1400.5f);
        EXPECT_FLOAT_EQ(v[3].x, 749.5f);
        EXPECT_FLOAT_EQ(v[3].y, -800.5f);
        EXPECT_FLOAT_EQ(v[3].u, 1.0f);
    }
    // The texture is still alive here, so the count of 1 also shows that a live texture does not
    // add to the device's references.
    EXPECT_EQ(device.refs, 1u); // the sprite let go of the device
    texture->Release();

    // A renderer whose sprite was never made refuses quietly.
    SpriteRenderer none;
    EXPECT_TRUE(FAILED(none.begin()));
    EXPECT_TRUE(FAILED(none.draw(nullptr, D3DXVECTOR2(1, 1), D3DXVECTOR2(0, 0))));
}
