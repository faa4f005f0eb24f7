// The Data/ models and pictures through the game's own loaders on a real
// device (run on Xvfb): bounding radii in the ranges the rules are tuned for,
// textures found, normals facing the light, and one play frame in which the
// ship, an enemy and a bolt are seen the right size, way up and colour.
#include <gtest/gtest.h>

#include <compat_test_hooks.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "game/Game.h"
#include "ScratchGameEnvironment.h"

namespace fs = std::filesystem;

namespace {


using GameEnvironment = ScratchGameEnvironment;

struct ModelCase {
    const char* name;
    MeshModel Game::*model;
    float minRadius, maxRadius;
    DWORD minFaces, maxFaces;
};

void PrintTo(const ModelCase& c, std::ostream* out) { *out << c.name; }

class Models : public ::testing::TestWithParam<ModelCase> {};

TEST_P(Models, LoadWithRadiusTexturesAndOutwardNormals)
{
    const ModelCase c = GetParam();
    ASSERT_NE(g_device, nullptr);
    MeshModel& model = GameEnvironment::game->*c.model;
    ASSERT_NE(model.mesh, nullptr) << c.name << " did not load";
    EXPECT_GE(model.getBoundingRadius(), c.minRadius);
    EXPECT_LE(model.getBoundingRadius(), c.maxRadius);
    EXPECT_GE(model.mesh->GetNumFaces(), c.minFaces);
    EXPECT_LE(model.mesh->GetNumFaces(), c.maxFaces);

    // Every texture a material names was found where the game looks for it.
    int textured = 0;
    for (DWORD i = 0; i < model.materialCount; ++i)
        textured += model.textures[i] != nullptr;
    EXPECT_GE(textured, 1);

    // The point nearest the camera faces it (and the light, which stands in
    // front): wrongly wound faces would turn their lit side away.
    const DWORD fvf = model.mesh->GetFVF();
    ASSERT_TRUE(fvf & D3DFVF_NORMAL) << "no normals: the model would be drawn unlit";
    const UINT stride = D3DXGetFVFVertexSize(fvf);
    BYTE* vertices = nullptr;
    ASSERT_TRUE(SUCCEEDED(model.mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices)));
    float nearest = 1e9f, normalZ = 0;
    int facingCamera = 0, frontHalf = 0;
    for (DWORD v = 0; v < model.mesh->GetNumVertices(); ++v) {
        const float* p = reinterpret_cast<const float*>(vertices + size_t(v) * stride);
        if (p[2] < nearest) {
            nearest = p[2];
            normalZ = p[5];
        }
        if (p[2] < -0.02f) {
            ++frontHalf;
            facingCamera += p[5] < 0;
        }
    }
    model.mesh->UnlockVertexBuffer();
    EXPECT_LT(normalZ, -0.5f);
    EXPECT_GT(facingCamera, frontHalf * 3 / 4);
}

INSTANTIATE_TEST_SUITE_P(Data, Models,
                         ::testing::Values(ModelCase{"ship", &Game::shipModel, 0.6f, 0.8f, 100, 800},
                                           ModelCase{"enemy", &Game::enemyModel, 0.6f, 0.8f, 100, 800},
                                           ModelCase{"bullet", &Game::bulletModel, 0.1f, 0.175f, 8, 200}),
                         [](const ::testing::TestParamInfo<ModelCase>& p) { return std::string(p.param.name); });

TEST(Pictures, LoadAtTheirFileSizes)
{
    Game& game = *GameEnvironment::game;
    const SpriteImage* images[] = {&game.introImage, &game.backgroundImage, &game.livesImage};
    const UINT sizes[][2] = {{744, 575}, {744, 1000}, {32, 32}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(images[i]->getTexture(), nullptr) << i;
        EXPECT_EQ(images[i]->getImageInfo().Width, sizes[i][0]) << i;
        EXPECT_EQ(images[i]->getImageInfo().Height, sizes[i][1]) << i;
    }
}

struct Rgb {
    int r, g, b;
};

// The lit pixels of one model in the presented frame, inside a box around
// where it stands.
struct Blob {
    int count = 0, left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    double r = 0, g = 0, b = 0;
    int nearWhite = 0;
    int greenCount = 0;
    double greenY = 0;
    std::vector<int> rowWidth;  // lit pixels per row, from `top`
};

Blob findBlob(const std::vector<DWORD>& pixels, UINT width, UINT height, int cx, int cy, int reach)
{
    Blob blob;
    std::vector<Rgb> lit;
    for (int y = std::max(0, cy - reach); y < std::min<int>(height, cy + reach); ++y)
        for (int x = std::max(0, cx - reach); x < std::min<int>(width, cx + reach); ++x) {
            const DWORD p = pixels[size_t(y) * width + x];
            const Rgb c{int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
            if (c.r + c.g + c.b <= 45)
                continue;
            ++blob.count;
            blob.left = std::min(blob.left, x);
            blob.right = std::max(blob.right, x);
            blob.top = std::min(blob.top, y);
            blob.bottom = std::max(blob.bottom, y);
            blob.r += c.r;
            blob.g += c.g;
            blob.b += c.b;
            blob.nearWhite += std::min({c.r, c.g, c.b}) >= 245;
            if (c.g > c.r + 50 && c.g > c.b + 50) {
                ++blob.greenCount;
                blob.greenY += y;
            }
        }
    if (blob.count) {
        blob.r /= blob.count;
        blob.g /= blob.count;
        blob.b /= blob.count;
        blob.rowWidth.assign(size_t(blob.bottom - blob.top + 1), 0);
        for (int y = blob.top; y <= blob.bottom; ++y) {
            int first = -1, last = -1;
            for (int x = blob.left; x <= blob.right; ++x) {
                const DWORD p = pixels[size_t(y) * width + x];
                if (int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255) > 45) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
            }
            blob.rowWidth[size_t(y - blob.top)] = first < 0 ? 0 : last - first + 1;
        }
    }
    if (blob.greenCount)
        blob.greenY /= blob.greenCount;
    return blob;
}

// Where a point of the z = 0 plane lands: the fixed camera 15 units in
// front, a vertical field of view of pi/4, aspect 1.25, a 744 x 575 back buffer.
const double kYScale = 1.0 / std::tan(0.7853982 / 2), kXScale = kYScale / 1.25;
int screenX(double x) { return int(std::lround((x * kXScale / 15 + 1) / 2 * 744)); }
int screenY(double y) { return int(std::lround((1 - y * kYScale / 15) / 2 * 575)); }
const double kPixelsPerUnitX = kXScale / 15 / 2 * 744, kPixelsPerUnitY = kYScale / 15 / 2 * 575;

TEST(PlayFrame, ShipEnemyAndBoltReadClearly)
{
    Game& game = *GameEnvironment::game;
    game.returnToIntro();
    game.state = Playing;
    game.backgroundImage.setPosition(0.0f, -5000.0f);  // black behind, below the draw limit
    game.backgroundImage.setSecondPosition(0.0f, -5000.0f);
    Fighter enemy;
    enemy.position = {-4.0f, 1.5f, 0.0f};
    game.enemies.push_back(enemy);
    Shot bolt;
    bolt.position = {4.0f, -1.0f, 0.0f};
    game.playerShots.push_back(bolt);
    const Vector3 ship = game.player.getPosition();
    game.renderFrame();

    std::vector<DWORD> pixels;
    UINT width = 0, height = 0;
    ASSERT_TRUE(SUCCEEDED(compatReadLastFrame(g_device, pixels, width, height)));
    ASSERT_EQ(width, 744u);
    ASSERT_EQ(height, 575u);

    const Blob s = findBlob(pixels, width, height, screenX(ship.x), screenY(ship.y), 55);
    const Blob e = findBlob(pixels, width, height, screenX(-4.0), screenY(1.5), 55);
    const Blob b = findBlob(pixels, width, height, screenX(4.0), screenY(-1.0), 20);
    game.returnToIntro();
    ASSERT_GT(s.count, 0);
    ASSERT_GT(e.count, 0);
    ASSERT_GT(b.count, 0);

    // Sizes the rules expect: the craft 1.2 to 1.6 units across, the bolt 0.2 to 0.35 long.
    for (const Blob* craft : {&s, &e}) {
        const double across = (craft->right - craft->left + 1) / kPixelsPerUnitX;
        EXPECT_GE(across, 1.15);
        EXPECT_LE(across, 1.65);
        // Lit but not washed out by the doubled light: most pixels keep their colour.
        EXPECT_GT(craft->count, 1200);
        EXPECT_LT(craft->nearWhite, craft->count / 50);
        EXPECT_GT(craft->r + craft->g + craft->b, 150.0) << "too dark to read";
    }
    const double boltLength = (b.bottom - b.top + 1) / kPixelsPerUnitY;
    EXPECT_GE(boltLength, 0.18);
    EXPECT_LE(boltLength, 0.37);
    EXPECT_GT(std::max({b.r, b.g, b.b}), 200.0) << "the bolt should be bright";

    // Told apart by colour: a blue-grey fighter, a red enemy.
    EXPECT_GT(s.b, s.r);
    EXPECT_GT(e.r, e.b + 30);

    // The ship points up the screen: narrow at the nose, widest lower down.
    const int tallest = int(s.rowWidth.size());
    const int widest = *std::max_element(s.rowWidth.begin(), s.rowWidth.end());
    const int noseWidth = *std::max_element(s.rowWidth.begin(), s.rowWidth.begin() + tallest / 5);
    EXPECT_LT(noseWidth, widest * 2 / 5);
    // The enemy points down it: its eye sits below its middle.
    ASSERT_GT(e.greenCount, 0);
    EXPECT_GT(e.greenY, (e.top + e.bottom) / 2.0);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GameEnvironment("art-test"));
    return RUN_ALL_TESTS();
}
