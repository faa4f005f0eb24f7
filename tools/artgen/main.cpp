// artgen: writes the game's Data/ folder (three .x models, their textures,
// three JPEG pictures) from code. `artgen <Data folder>`; with --preview
// <folder> it also draws PNG views of the models and a mock play screen.
// `--icons <folder>` draws the program's icon as an icon theme's
// <size>x<size>/apps/korvane3d.png files (with or without a Data folder),
// `--windows-icon <file.ico>` the same icon as the Windows program's .ico.
#include "Art.h"
#include "Text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

using namespace artgen;

namespace {

const int kQuality = 90;

bool save(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes)
{
    std::string path = dir + "/" + name;
    if (bytes.empty() || !writeFile(path, bytes)) {
        std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%-16s %7zu bytes\n", name, bytes.size());
    return true;
}

std::vector<uint8_t> jpegOf(const Image& img, int cap = 255)
{
    return encodeJpeg(img.toBytes(cap), img.width(), img.height(), kQuality);
}

bool saveModel(const std::string& dir, const char* name, const char* frame, const Mesh& mesh)
{
    std::string text = mesh.toXText(frame);
    Vec3 lo, hi, centre;
    mesh.extents(lo, hi);
    float radius = mesh.boundingRadius(&centre);
    if (!save(dir, name, std::vector<uint8_t>(text.begin(), text.end())))
        return false;
    std::printf("  %zu vertices, %zu faces, %zu materials; extent x %.3f..%.3f y %.3f..%.3f z %.3f..%.3f; "
                "bounding radius %.4f about (%.3f, %.3f, %.3f)\n",
                mesh.vertices.size(), mesh.faces.size(), mesh.materials.size(), lo.x, hi.x, lo.y, hi.y, lo.z, hi.z,
                radius, centre.x, centre.y, centre.z);
    return true;
}

// Texels that decode to exactly this colour (a picture's key); -1 when not a JPEG.
long countDecoded(const std::vector<uint8_t>& jpeg, int r, int g, int b)
{
    std::vector<uint8_t> rgb;
    int w, h;
    if (!decodeJpeg(jpeg, rgb, w, h))
        return -1;
    long n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        n += rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b;
    return n;
}

void preview(const std::string& dir, const Mesh& ship, const Mesh& enemy, const Mesh& bullet)
{
    // Each model alone, seen by the game's camera and light, orthographic, large.
    struct Item {
        const char* name;
        const Mesh* mesh;
        float half;
    } items[] = {{"ship.png", &ship, 1.0f}, {"enemy1.png", &enemy, 1.0f}, {"bullet.png", &bullet, 0.25f}};
    for (const Item& it : items) {
        Image img(320, 320, rgb255(40, 40, 40));
        std::vector<float> depth;
        Camera cam;
        cam.orthographic = true;
        cam.aspect = 1.0f;
        cam.orthoHalfHeight = it.half;
        renderMesh(*it.mesh, img, depth, cam, Light{}, {0, 0, 0});
        writeFile(dir + "/" + it.name, encodePng(img.toBytes(), 320, 320));
    }
    // A mock play screen: the background where the game first puts it
    // (its bottom edge on y = 600), the models in perspective at game positions.
    Image back = makeBackground();
    Image screen(744, 575);
    for (int y = 0; y < 575; ++y)
        for (int x = 0; x < 744; ++x)
            screen.at(x, y) = back.at(x, y + 400);
    std::vector<float> depth;
    Camera cam;
    cam.aspect = 744.0f / 575.0f;  // the back buffer, as the device shows it
    Light light;
    renderMesh(ship, screen, depth, cam, light, {0, -5, 0});
    for (Vec3 p : {Vec3{-4, 3, 0}, Vec3{2, 4.5f, 0}, Vec3{5.5f, 1, 0}, Vec3{-6.5f, 5.5f, 0}})
        renderMesh(enemy, screen, depth, cam, light, p);
    for (Vec3 p : {Vec3{0, -3.5f, 0}, Vec3{0, -1.5f, 0}, Vec3{-4, 1.5f, 0}, Vec3{2, 3, 0}})
        renderMesh(bullet, screen, depth, cam, light, p);
    writeFile(dir + "/play.png", encodePng(screen.toBytes(), 744, 575));
}

bool writeIcons(const std::string& dir, const Mesh& ship)
{
    for (int size : kIconSizes) {
        std::string apps = std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::error_code error;  // a folder that cannot be made fails in save()
        std::filesystem::create_directories(dir + "/" + apps, error);
        std::string name = apps + "/korvane3d.png";
        if (!save(dir, name.c_str(), encodePng(makeShipIcon(ship, size), size, size, true)))
            return false;
    }
    return true;
}

bool writeWindowsIcon(const std::string& path, const Mesh& ship)
{
    std::vector<IconImage> images;
    for (int size : kWindowsIconSizes)
        images.push_back({size, makeShipIcon(ship, size)});
    const std::vector<uint8_t> ico = encodeIco(images);
    if (ico.empty() || !writeFile(path, ico)) {
        std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%-16s %7zu bytes\n", path.c_str(), ico.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string out, previewDir, iconDir, windowsIcon;
    bool usable = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--preview") == 0 && i + 1 < argc)
            previewDir = argv[++i];
        else if (std::strcmp(argv[i], "--icons") == 0 && i + 1 < argc)
            iconDir = argv[++i];
        else if (std::strcmp(argv[i], "--windows-icon") == 0 && i + 1 < argc)
            windowsIcon = argv[++i];
        else if (out.empty())
            out = argv[i];
        else
            usable = false;
    }
    if (!usable || (out.empty() && iconDir.empty() && windowsIcon.empty())) {
        std::fprintf(stderr, "usage: artgen <output Data folder> [--preview <folder>] [--icons <folder>]\n"
                             "              [--windows-icon <file.ico>]\n"
                             "       artgen [--icons <folder>] [--windows-icon <file.ico>]\n");
        return 2;
    }

    Textures t = makeTextures();
    Mesh ship = makeShip(t), enemy = makeEnemy(t), bullet = makeBullet(t);
    if (!iconDir.empty() && !writeIcons(iconDir, ship))
        return 1;
    if (!windowsIcon.empty() && !writeWindowsIcon(windowsIcon, ship))
        return 1;
    if (out.empty())
        return 0;
    bool ok = save(out, "ship_hull.jpg", jpegOf(t.shipHull)) && save(out, "enemy_hull.jpg", jpegOf(t.enemyHull)) &&
              save(out, "bolt.jpg", jpegOf(t.bolt)) && saveModel(out, "ship.x", "Ship", ship) &&
              saveModel(out, "enemy1.x", "Enemy", enemy) && saveModel(out, "bullet.x", "Bullet", bullet);
    if (!ok)
        return 1;

    std::string font = findTitleFont();
    if (renderText(font, "K", 12).width == 0) {
        std::fprintf(stderr, "artgen: no title font (fonts-liberation) at %s\n", font.c_str());
        return 1;
    }
    // The intro is loaded with the key 0xFF92260D: no texel may decode to it,
    // or it would show as a black hole.
    std::vector<uint8_t> intro = jpegOf(makeIntro(ship, font));
    if (countDecoded(intro, 0x92, 0x26, 0x0D) != 0) {
        std::fprintf(stderr, "artgen: the title decodes to its key colour somewhere\n");
        return 1;
    }
    if (!save(out, "intro.jpg", intro))
        return 1;
    // Stars stop short of white, and the decoded picture is checked for it.
    std::vector<uint8_t> back = jpegOf(makeBackground(), 240);
    if (countDecoded(back, 255, 255, 255) != 0) {
        std::fprintf(stderr, "artgen: the background decodes to key white somewhere\n");
        return 1;
    }
    if (!save(out, "back.jpg", back))
        return 1;
    std::vector<uint8_t> grey, white;
    makeLivesIcon(grey, white);
    if (!save(out, "lives.jpg", encodeJpegGreyOnWhite(grey, white, kLivesSize, kLivesSize, kQuality)))
        return 1;

    if (!previewDir.empty())
        preview(previewDir, ship, enemy, bullet);
    return 0;
}
