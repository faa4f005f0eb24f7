// MeshModel on the real device under Xvfb: a two-material fixture drawn in
// its emissive colours, and the game's own ship model with its textures.
#include "DeviceFixture.h"
#include "XFixtures.h"
#include "graphics/MeshModel.h"

#include <unistd.h>

namespace {

bool reddish(DWORD c) { return red(c) > 200 && green(c) < 60 && blue(c) < 60; }
bool greenish(DWORD c) { return green(c) > 200 && red(c) < 60 && blue(c) < 60; }

class MeshOnDevice : public DeviceTest {};

TEST_F(MeshOnDevice, EachSubsetIsDrawnInItsOwnMaterial)
{
    // Two clockwise squares, left red and right green, lit by nothing but
    // their emissive colour; the red one names a texture that is not there.
    fixtures::ScratchDir dir;
    const std::string path = dir.write("two.x", R"(xof 0303txt 0032
Mesh {
  8; -3;-1;0;, -3;1;0;, -1;1;0;, -1;-1;0;, 1;-1;0;, 1;1;0;, 3;1;0;, 3;-1;0;;
  2; 4;0,1,2,3;, 4;4,5,6,7;;
  MeshNormals { 1; 0;0;-1;; 2; 4;0,0,0,0;, 4;0,0,0,0;; }
  MeshMaterialList { 2; 2; 0, 1;;
    Material { 0;0;0;1;; 0; 0;0;0;; 1;0;0;; TextureFilename { "nowhere.png"; } }
    Material { 0;0;0;1;; 0; 0;0;0;; 0;1;0;; }
  }
}
)");
    setGameCamera();
    {
        MeshModel model;
        testing::internal::CaptureStderr();
        model.load(device, path.c_str());
        testing::internal::GetCapturedStderr();
        ASSERT_NE(model.mesh, nullptr);
        ASSERT_EQ(model.materialCount, 2u);
        EXPECT_EQ(model.textures[0], nullptr);
        const Frame frame = render([&] { model.draw(device, 0, 0, 0); });
        const Box redBox = boxOf(frame, reddish), greenBox = boxOf(frame, greenish);
        ASSERT_FALSE(redBox.empty());
        ASSERT_FALSE(greenBox.empty());
        EXPECT_LT(redBox.right, 372);
        EXPECT_GT(greenBox.left, 372);
        EXPECT_GT(redBox.count, 1000);
        EXPECT_NEAR(redBox.count, greenBox.count, redBox.count / 20);
    }
}

TEST_F(MeshOnDevice, TheShipModelLoadsWithItsTexturesAndDraws)
{
    // Texture names in the model are relative to the game's folder.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(KORVANE_SOURCE_DIR), 0);
    setGameCamera();
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    {
        MeshModel ship;
        ship.load(device, "Data/ship.x");
        ASSERT_NE(ship.mesh, nullptr);
        ASSERT_GT(ship.materialCount, 0u);
        int textured = 0;
        for (DWORD i = 0; i < ship.materialCount; ++i)
            textured += ship.textures[i] != nullptr;
        EXPECT_GT(textured, 0);
        EXPECT_GT(ship.getBoundingRadius(), 0.1f);
        const Frame frame = render([&] { ship.draw(device, 0, 0, 0); });
        const Box drawn = boxOf(frame, [](DWORD c) { return (c & 0x00FFFFFF) != 0; });
        ASSERT_FALSE(drawn.empty());
        // Centred on the origin, the back buffer's centre.
        EXPECT_LT(drawn.left, 372);
        EXPECT_GT(drawn.right, 372);
        EXPECT_LT(drawn.top, 287);
        EXPECT_GT(drawn.bottom, 287);
    }
    ASSERT_EQ(chdir(previous), 0);
}

}  // namespace
