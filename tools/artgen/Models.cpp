// The ship, the enemy and the bolt. Seen by the game's camera (at z = -15,
// looking along +z, y up) the ship points up the screen and the enemy down;
// the side toward the camera is -z, where the light is.
#include "Art.h"

namespace artgen {

namespace {

Material material(const char* name, Rgb diffuse, Rgb emissive = {}, const char* texture = "",
                  const Image* image = nullptr)
{
    Material m;
    m.name = name;
    m.diffuse = diffuse;
    m.power = 0;
    m.specular = {0, 0, 0};
    m.emissive = emissive;
    m.texture = texture;
    m.textureImage = image;
    return m;
}

std::vector<Vec3> mirrorX(const std::vector<Vec3>& outline)
{
    std::vector<Vec3> out;
    for (auto it = outline.rbegin(); it != outline.rend(); ++it)
        out.push_back({-it->x, it->y, it->z});
    return out;
}

} // namespace

Mesh makeShip(const Textures& t)
{
    Mesh m;
    int hull = m.addMaterial(material("ShipHull", rgb255(110, 116, 128), {}, "Data/ship_hull.jpg", &t.shipHull));
    int wing = m.addMaterial(material("ShipWing", rgb255(70, 92, 135), {}, "Data/ship_hull.jpg", &t.shipHull));
    int glass = m.addMaterial(material("ShipCanopy", rgb255(40, 95, 125), rgb255(8, 20, 30)));
    int metal = m.addMaterial(material("ShipGun", rgb255(72, 72, 80)));
    int accent = m.addMaterial(material("ShipStripe", rgb255(125, 30, 26)));
    int glow = m.addMaterial(material("ShipExhaust", rgb255(110, 60, 20), rgb255(230, 120, 40)));
    const float uv = 0.7f;

    // Fuselage, tail to nose.
    m.addLoft({{-0.54f, 0, 0.00f, 0.10f, 0.07f, 0.06f},
               {-0.44f, 0, 0.00f, 0.15f, 0.11f, 0.08f},
               {-0.10f, 0, 0.00f, 0.16f, 0.13f, 0.09f},
               {0.26f, 0, 0.01f, 0.11f, 0.10f, 0.06f},
               {0.48f, 0, 0.02f, 0.05f, 0.05f, 0.03f},
               {0.62f, 0, 0.03f, 0, 0, 0}},
              8, hull, uv);

    // Swept wings, bevelled on the lit side.
    std::vector<Vec3> right = {{0.13f, 0.14f, 0}, {0.64f, -0.20f, 0}, {0.64f, -0.36f, 0}, {0.13f, -0.42f, 0}};
    m.addSlab(right, -0.035f, 0.03f, 0.025f, wing, uv);
    m.addSlab(mirrorX(right), -0.035f, 0.03f, 0.025f, wing, uv);
    // Red leading-edge strakes on the wing roots.
    std::vector<Vec3> strake = {{0.13f, 0.27f, 0}, {0.24f, 0.04f, 0}, {0.13f, 0.10f, 0}};
    m.addSlab(strake, -0.05f, 0.02f, 0.01f, accent, uv);
    m.addSlab(mirrorX(strake), -0.05f, 0.02f, 0.01f, accent, uv);

    // Wing-tip cannons.
    for (float x : {-0.66f, 0.66f})
        m.addLoft({{-0.38f, x, 0, 0.03f, 0.03f, 0.03f},
                   {0.04f, x, 0, 0.03f, 0.03f, 0.03f},
                   {0.12f, x, 0, 0.015f, 0.015f, 0.015f}},
                  6, metal, uv);

    // Engine pods either side of the tail, with their glowing nozzles.
    for (float x : {-0.19f, 0.19f}) {
        m.addLoft({{-0.56f, x, 0.01f, 0.06f, 0.06f, 0.05f},
                   {-0.30f, x, 0.01f, 0.065f, 0.065f, 0.05f},
                   {-0.14f, x, 0.01f, 0.02f, 0.02f, 0.02f}},
                  6, metal, uv);
        m.addEllipsoid({x, -0.56f, 0.0f}, {0.05f, 0.035f, 0.05f}, 4, 6, glow);
    }

    // Canopy on the lit side, ahead of the wings.
    m.addEllipsoid({0, 0.13f, -0.09f}, {0.075f, 0.18f, 0.09f}, 8, 16, glass, true);
    return m;
}

Mesh makeEnemy(const Textures& t)
{
    Mesh m;
    int body = m.addMaterial(material("EnemyBody", rgb255(125, 44, 36), {}, "Data/enemy_hull.jpg", &t.enemyHull));
    int claw = m.addMaterial(material("EnemyClaw", rgb255(82, 70, 96), {}, "Data/enemy_hull.jpg", &t.enemyHull));
    int eye = m.addMaterial(material("EnemyEye", rgb255(40, 120, 40), rgb255(60, 220, 70)));
    int dark = m.addMaterial(material("EnemyVent", rgb255(55, 50, 58)));
    const float uv = 0.7f;

    // Armoured body, rear (up the screen) to snout (down).
    m.addLoft({{0.44f, 0, 0.02f, 0.12f, 0.07f, 0.05f},
               {0.30f, 0, 0.00f, 0.30f, 0.16f, 0.10f},
               {0.02f, 0, 0.00f, 0.34f, 0.20f, 0.12f},
               {-0.26f, 0, 0.00f, 0.22f, 0.15f, 0.09f},
               {-0.42f, 0, 0.01f, 0.08f, 0.07f, 0.05f}},
              10, body, uv);

    // Pincers: an upper arm out from the body and a forearm reaching forward.
    std::vector<Vec3> upper = {{0.22f, 0.20f, 0}, {0.62f, 0.08f, 0}, {0.60f, -0.08f, 0}, {0.24f, -0.06f, 0}};
    std::vector<Vec3> fore = {{0.50f, 0.02f, 0}, {0.64f, 0.02f, 0}, {0.52f, -0.40f, 0}, {0.34f, -0.58f, 0}};
    for (const auto& part : {upper, fore}) {
        m.addSlab(part, -0.06f, 0.04f, 0.03f, claw, uv);
        m.addSlab(mirrorX(part), -0.06f, 0.04f, 0.03f, claw, uv);
    }
    // Twin vents at the back.
    std::vector<Vec3> vent = {{0.10f, 0.36f, 0}, {0.22f, 0.34f, 0}, {0.27f, 0.55f, 0}, {0.16f, 0.57f, 0}};
    m.addSlab(vent, -0.05f, 0.03f, 0.015f, dark, uv);
    m.addSlab(mirrorX(vent), -0.05f, 0.03f, 0.015f, dark, uv);

    // One glowing eye on the snout, toward the camera.
    m.addEllipsoid({0, -0.22f, -0.15f}, {0.075f, 0.075f, 0.05f}, 4, 10, eye);
    return m;
}

Mesh makeBullet(const Textures& t)
{
    Mesh m;
    int bolt = m.addMaterial(material("Bolt", rgb255(120, 110, 60), rgb255(235, 200, 90), "Data/bolt.jpg", &t.bolt));
    // A stretched double cone, 0.3 long: bright whatever the light.
    m.addLoft({{-0.15f, 0, 0, 0, 0, 0},
               {-0.06f, 0, 0, 0.04f, 0.04f, 0.04f},
               {0.06f, 0, 0, 0.04f, 0.04f, 0.04f},
               {0.15f, 0, 0, 0, 0, 0}},
              6, bolt, 3.0f);
    return m;
}

} // namespace artgen
