// The game's art, each piece made from code: the three models, their textures
// and the three pictures. Same inputs, same pixels and vertices, every run.
#pragma once

#include "Image.h"
#include "Mesh.h"

#include <string>

namespace artgen {

struct Textures {
    Image shipHull;   // Data/ship_hull.jpg
    Image enemyHull;  // Data/enemy_hull.jpg
    Image bolt;       // Data/bolt.jpg
};
Textures makeTextures();

Mesh makeShip(const Textures& textures);
Mesh makeEnemy(const Textures& textures);
Mesh makeBullet(const Textures& textures);

// Title screen, 744 x 575; the text is set in the font file given.
Image makeIntro(const Mesh& ship, const std::string& fontPath);
// Starfield, 744 x 1000, seamless from its bottom edge to its top edge.
Image makeBackground();
// Life icon, 32 x 32: grey levels and the mask of pixels that must be key white.
void makeLivesIcon(std::vector<uint8_t>& grey, std::vector<uint8_t>& white);
constexpr int kLivesSize = 32;

// The program's icon, size x size, as RGBA rows (straight alpha, clear around the ship).
std::vector<uint8_t> makeShipIcon(const Mesh& ship, int size);
// The sizes of the icon theme's fixed-size folders that the icon is drawn at.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
// The sizes in the Windows program's .ico: the small and large icons at 100 %
// to 200 % scaling, and the 256 the platform shows in its largest views.
constexpr int kWindowsIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

} // namespace artgen
