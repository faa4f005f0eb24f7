// The textures, the title screen, the scrolling starfield and the life icon.
// Each picture has its own fixed seed.
#include "Art.h"
#include "Text.h"

#include <algorithm>
#include <cmath>

namespace artgen {

namespace {

// Computes every picture pixel by pixel from noise, seeded random draws and small shaded solids.
// The textures it returns are pointed to by the ship and enemy meshes, and the title scene and the
// life icon then render the ship mesh. Scenes are painted back to front straight into one image,
// so the order of the calls decides what covers what. Stars come from one sequential random stream
// per picture, so adding or removing a single draw changes everything drawn after it.
float smoothstep(float a, float b, float x)
{
    // The edges may be given in falling order: with a = 1 and b = 0.93 the result is 1 at x = 0.93
    // and drops to 0 at x = 1. drawMoon and the prompt shading use it that way. Equal edges would
    // divide by zero.
    float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Separable box blur, three passes: close to a gaussian.
std::vector<float> blur(const std::vector<float>& in, int w, int h, int radius)
{
    // Each pass blurs rows from a into b, then columns from b back into a, so a holds the finished
    // pass. Indices clamp at the borders, which repeats the edge pixel. Three passes spread a
    // value by up to 3 * radius pixels.
    std::vector<float> a = in, b(in.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k)
                    s += a[size_t(y) * w + std::clamp(x + k, 0, w - 1)];
                b[size_t(y) * w + x] = s / float(2 * radius + 1);
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k)
                    s += b[size_t(std::clamp(y + k, 0, h - 1)) * w + x];
                a[size_t(y) * w + x] = s / float(2 * radius + 1);
            }
    }
    return a;
}

// A star of brightness `b`: one pixel, a soft halo for the brighter ones, and
// short cross spikes for the brightest.
void addStar(Image& img, float x, float y, float b, Rgb tint, bool wrapY)
{
    // With wrapY the star is also drawn one image height above and below. A spike pixel at y = 998
    // + 5 in a 1000 px image then reappears on row 3, which keeps the vertical seam invisible.
    int copies = wrapY ? 3 : 1;
    for (int k = 0; k < copies; ++k) {
        float oy = wrapY ? float((k - 1) * img.height()) : 0.0f;
        img.add(int(x), int(y + oy), tint * b);
    }
    if (b > 0.45f)
        addGlow(img, x + 0.5f, y + 0.5f, 0.8f + b * 1.2f, tint * (b * 0.35f), wrapY);
    if (b > 0.85f)
        for (int d = 2; d <= 5; ++d) {
            // Spikes fade linearly with distance: a quarter of b at 2 px, down to a sixteenth of b
            // at 5 px.
            float f = b * 0.25f * float(6 - d) / 4.0f;
            for (int k = 0; k < copies; ++k) {
                int yy = int(y) + (wrapY ? (k - 1) * img.height() : 0);
                img.add(int(x) + d, yy, tint * f);
                img.add(int(x) - d, yy, tint * f);
                img.add(int(x), yy + d, tint * f);
                img.add(int(x), yy - d, tint * f);
            }
        }
}

// Takes exactly one draw. The cut-offs are cumulative, so even draws give shares of 55, 20, 15 and
// 10 percent, from near white to orange.
Rgb starTint(Random& rnd)
{
    float t = rnd.unit();
    if (t < 0.55f)
        return rgb255(235, 238, 250);
    if (t < 0.75f)
        return rgb255(190, 210, 255);
    if (t < 0.9f)
        return rgb255(255, 230, 190);
    return rgb255(255, 200, 170);
}

// Dark space with a faint two-colour nebula; `periodCells` > 0 wraps it vertically.
void paintSpace(Image& img, uint32_t seed, float cellPx, int periodCells, float nebulaStrength)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            float fx = float(x) / cellPx, fy = float(y) / cellPx;
            float density = fractalNoise(fx, fy, seed, periodCells, 5);
            float hue = fractalNoise(fx * 0.7f + 13.0f, fy * 0.7f, seed + 7, 0, 3);
            // The 0.7 scale above would span 3.5 cells over a five-cell height and could not
            // repeat, so the wrapping case samples hue again at full scale with the same period as
            // density.
            if (periodCells > 0)
                hue = fractalNoise(fx + 13.0f, fy, seed + 7, periodCells, 3);
            // Density below 0.42 leaves plain dark sky. The power thins the middle range: a
            // density of 0.635 gives 0.5, then about 0.33 before the strength is applied.
            float cloud = std::pow(smoothstep(0.42f, 0.85f, density), 1.6f) * nebulaStrength;
            Rgb nebula = mix(rgb255(70, 30, 110), rgb255(20, 80, 120), smoothstep(0.35f, 0.65f, hue));
            img.at(x, y) = rgb255(2, 3, 9) + nebula * cloud;
        }
}

} // namespace

// makeShip and makeEnemy store pointers to the images in this struct, so it must outlive any mesh
// still rendered with its textures.
Textures makeTextures()
{
    Textures t;
    // Ship plating: light panels with dark seams and a few darker plates.
    t.shipHull = Image(128, 128);
    Random rnd(0x5A17);
    std::vector<float> shade(16 * 16);
    for (float& s : shade)
        s = rnd.unit() < 0.2f ? 0.72f : 0.9f + 0.08f * rnd.unit();
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // Panels of 16 x 32 px, staggered rows.
            int row = y / 16, col = (x + (row % 2) * 8) / 16;
            // Odd rows shift by 8 px, half a column: at x = 8, y = 20 the shifted x is 16, so
            // column 1 and its seam begin there.
            float s = shade[size_t((row % 16) * 16 + col % 16)];
            bool seam = y % 16 == 0 || (x + (row % 2) * 8) % 16 == 0;
            float grain = 0.05f * fractalNoise(float(x) / 6, float(y) / 6, 11, 0, 2);
            float v = seam ? 0.45f : s - grain;
            t.shipHull.at(x, y) = rgb255(235, 240, 250) * v;
        }
    // Enemy armour: rounded scales with a warm rim.
    t.enemyHull = Image(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // Rows of 32 x 16 px scales (128 / 16 = 8 rows, so the tile wraps).
            int row = y / 16;
            // The scale's centre sits 5 px below the top of its row, so the darkening in v falls
            // on the sides and the lower edge while the top middle stays light.
            float fx = float((x + (row % 2) * 16) % 32) - 16, fy = float(y % 16) - 5;
            float d = std::sqrt(fx * fx + fy * fy * 2.5f) / 17.0f;
            float n = fractalNoise(float(x) / 10, float(y) / 10, 23, 0, 3);
            float v = 0.95f - 0.35f * smoothstep(0.6f, 1.0f, d) - 0.15f * n;
            t.enemyHull.at(x, y) = mix(rgb255(255, 235, 220), rgb255(255, 190, 150), n) * v;
        }
    // Bolt: white core fading to gold at the sides.
    t.bolt = Image(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Distance from the vertical centre line, between columns 15 and 16. Columns 14 to 17
            // stay fully white, and the outer two on each side are fully gold.
            float d = std::fabs(float(x) - 15.5f) / 16.0f;
            t.bolt.at(x, y) = mix(rgb255(255, 255, 245), rgb255(255, 190, 70), smoothstep(0.1f, 0.9f, d));
        }
    return t;
}

Image makeBackground()
{
    const int w = 744, h = 1000;
    Image img(w, h);
    // The nebula lattice is 5 cells high, so its noise repeats exactly every 1000 px.
    paintSpace(img, 0xBAC4, 200.0f, 5, 0.22f);
    Random rnd(0xBAC5);
    for (int i = 0; i < 1500; ++i) {
        float x = rnd.range(0, float(w)), y = rnd.range(0, float(h));
        float u = rnd.unit();
        // Cubing u keeps most stars faint: u = 0.5 gives 0.21, and a halo needs u above roughly
        // 0.76.
        float b = 0.12f + 0.75f * u * u * u;
        // These stars take one extra draw, so changing the count also moves the stars that follow.
        if (i < 18)
            b = 0.9f + 0.1f * rnd.unit();  // a few bright ones
        addStar(img, x, y, b, starTint(rnd), true);
    }
    return img;
}

namespace {

void drawPlanet(Image& img, float cx, float cy, float radius, uint32_t seed)
{
    Vec3 sun = normalised({-0.65f, 0.55f, -0.55f});  // up and to the left, toward the viewer
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Samples the pixel centre in units of the radius. dy is flipped because image rows
            // run downward while the lighting uses y up.
            float dx = (float(x) + 0.5f - cx) / radius, dy = (cy - float(y) - 0.5f) / radius;
            float r2 = dx * dx + dy * dy;
            float r = std::sqrt(r2);
            if (r < 1.0f) {
                // Negative z faces the viewer, as in the meshes, so this is the near half of the
                // sphere.
                float dz = -std::sqrt(1 - r2);
                Vec3 n{dx, dy, dz};
                float lambert = std::max(0.0f, dot(n, sun));
                // Latitude bands with turbulent edges.
                float lat = dy * 6.0f + 0.8f * fractalNoise(dx * 4, dy * 4, seed, 0, 4);
                float band = 0.5f + 0.5f * std::sin(lat * 2.4f);
                Rgb surface = mix(rgb255(40, 90, 120), rgb255(150, 180, 170), band * band);
                // Sampling dy twice as finely as dx flattens the clouds into streaks along the
                // bands.
                float cloud = smoothstep(0.55f, 0.8f, fractalNoise(dx * 7 + 3, dy * 14, seed + 5, 0, 4));
                surface = mix(surface, rgb255(220, 225, 230), cloud * 0.7f);
                Rgb lit = surface * (0.03f + 0.95f * lambert);
                // Over the last 1.5 percent of the radius, 3.6 px at radius 240, the surface fades
                // into what was already painted, so the sky must be drawn first.
                float edge = smoothstep(0.985f, 1.0f, r);  // soft limb
                img.at(x, y) = mix(lit, img.at(x, y), edge);
                // Thin atmosphere seen edge-on.
                float rim = std::pow(r, 8.0f) * std::max(0.0f, dot(Vec3{dx, dy, 0}, sun) + 0.25f);
                img.add(x, y, rgb255(80, 150, 255) * (rim * 0.45f));
            } else if (r < 1.12f) {
                // The halo is 12 percent of the radius wide and falls off quickly: halfway out
                // about 0.18 remains. The added 0.3 carries it a little past the day side.
                float glow = std::pow(1 - (r - 1) / 0.12f, 2.5f) *
                             std::max(0.0f, dot(Vec3{dx / r, dy / r, 0}, sun) + 0.3f);
                img.add(x, y, rgb255(70, 130, 255) * (glow * 0.35f));
            }
        }
}

void drawMoon(Image& img, float cx, float cy, float radius)
{
    // The same direction as in drawPlanet; change both together or the two bodies will be lit from
    // different sides.
    Vec3 sun = normalised({-0.65f, 0.55f, -0.55f});
    for (int y = int(cy - radius) - 2; y <= int(cy + radius) + 2; ++y)
        for (int x = int(cx - radius) - 2; x <= int(cx + radius) + 2; ++x) {
            if (!img.inside(x, y))
                continue;
            float dx = (float(x) + 0.5f - cx) / radius, dy = (cy - float(y) - 0.5f) / radius;
            float r2 = dx * dx + dy * dy;
            if (r2 >= 1)
                continue;
            Vec3 n{dx, dy, -std::sqrt(1 - r2)};
            float crater = fractalNoise(dx * 5 + 40, dy * 5, 77, 0, 3);
            Rgb c = rgb255(170, 160, 150) * (0.7f + 0.3f * crater) * (0.02f + std::max(0.0f, dot(n, sun)));
            // Full opacity up to 0.93 of the radius, then a fade to nothing at the rim, which
            // smooths the edge.
            img.blend(x, y, c, smoothstep(1.0f, 0.93f, std::sqrt(r2)));
        }
}

void drawTitle(Image& img, const std::string& fontPath)
{
    TextMask text = renderText(fontPath, "Korvane 3D", 92);
    // With no rendered text the scene simply goes without a title.
    if (text.width == 0)
        return;
    // Room for the glow: three blur passes of radius 6 reach 18 px beyond the letters.
    const int pad = 24;
    int w = text.width + 2 * pad, h = text.height + 2 * pad;
    std::vector<float> mask(size_t(w) * h, 0.0f);
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x)
            mask[size_t(y + pad) * w + x + pad] = text.coverage[size_t(y) * text.width + x];
    std::vector<float> glow = blur(mask, w, h, 6);
    std::vector<float> outline = blur(mask, w, h, 1);
    int ox = (img.width() - w) / 2, oy = 40;
    int top = pad + text.baseline - 66, bottom = pad + text.baseline;  // cap height of the face at this size
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int px = ox + x, py = oy + y;
            if (!img.inside(px, py))
                continue;
            size_t i = size_t(y) * w + x;
            img.add(px, py, rgb255(255, 110, 30) * (glow[i] * 0.9f));
            // The gain turns the soft one-pixel blur into a nearly solid rim, opaque from a
            // blurred coverage of 0.4. The order is glow, rim, then fill, each covering the one
            // before.
            img.blend(px, py, rgb255(20, 8, 4), std::min(1.0f, outline[i] * 2.5f));
            float t = std::clamp(float(y - top) / float(bottom - top), 0.0f, 1.0f);
            // The colour jumps on purpose-built ramps at half height, from pale gold to deeper
            // orange, giving a hard horizon across the letters.
            Rgb fill = t < 0.5f ? mix(rgb255(255, 250, 225), rgb255(255, 205, 110), t * 2)
                                : mix(rgb255(255, 170, 60), rgb255(215, 80, 25), (t - 0.5f) * 2);
            img.blend(px, py, fill, mask[i]);
        }
}

} // namespace

Image makeIntro(const Mesh& ship, const std::string& fontPath)
{
    const int w = 744, h = 575;
    Image img(w, h);
    paintSpace(img, 0x1A7A, 160.0f, 0, 0.35f);
    Random rnd(0x1A7B);
    for (int i = 0; i < 700; ++i) {
        float x = rnd.range(0, float(w)), y = rnd.range(0, float(h));
        float u = rnd.unit();
        float b = 0.1f + 0.8f * u * u * u;
        addStar(img, x, y, b, starTint(rnd), false);
    }
    drawPlanet(img, 610.0f, 560.0f, 240.0f, 0x1A7C);
    drawMoon(img, 655.0f, 215.0f, 20.0f);

    // The fighter climbing away from the planet, banked, with its exhaust trail.
    Image layer(w, h, {-1, -1, -1});
    std::vector<float> depth;
    Camera cam;
    cam.orthographic = true;
    cam.orthoHalfHeight = 2.0f;
    cam.aspect = float(w) / float(h);
    Light light;
    light.position = {-12, 10, -12};
    // The negative roll takes the nose direction (0, 1) to about (0.48, 0.88), up and to the
    // right.
    float roll = -0.5f, bank = 0.45f;  // radians: turn toward upper right, then bank
    float cr = std::cos(roll), sr = std::sin(roll), cb = std::cos(bank), sb = std::sin(bank);
    // rotation = Rz(roll) * Ry(bank)
    const float rot[9] = {cr * cb, -sr, cr * sb, sr * cb, cr, sr * sb, -sb, 0, cb};
    Vec3 at{-1.0f, -0.25f, 0};
    for (int k = 0; k < 40; ++k) {
        // Trail behind both engines, fading with distance.
        float s = float(k) * 0.035f;
        for (float ex : {-0.19f, 0.19f}) {
            // Starts just behind the nozzles, which end at y = -0.595 in makeShip; the x offsets
            // match its engine pods.
            Vec3 p{ex, -0.62f - s, 0};
            Vec3 q{rot[0] * p.x + rot[1] * p.y, rot[3] * p.x + rot[4] * p.y, 0};
            // Repeats the orthographic projection by hand, so it must agree with cam and at. The
            // model origin at x = -1 lands near pixel 228.
            float sx = ((at.x + q.x) / (cam.orthoHalfHeight * cam.aspect) + 1) * 0.5f * float(w);
            float sy = (1 - (at.y + q.y) / cam.orthoHalfHeight) * 0.5f * float(h);
            float f = 1.0f - float(k) / 40.0f;
            addGlow(img, sx, sy, 3.0f + 2.0f * f, rgb255(255, 140, 60) * (0.25f * f * f));
        }
    }
    // Rendered into a separate layer whose red of -1 marks untouched pixels; only the others are
    // copied, so the ship covers its trail and the sky remains around it.
    renderMesh(ship, layer, depth, cam, light, at, rot);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (layer.at(x, y).r >= 0)
                img.at(x, y) = layer.at(x, y);

    drawTitle(img, fontPath);

    // Keep the corner of the blinking prompt (centred on x = 85, top at y = 525) calm.
    for (int y = 470; y < h; ++y)
        for (int x = 0; x < 260; ++x) {
            float dx = (float(x) - 85) / 150, dy = (float(y) - 540) / 55;
            // Full strength inside 0.55 of the ellipse leaves 15 percent brightness, and it
            // reaches zero at the ellipse's edge, inside the loop's left-over margin, so no border
            // shows.
            float k = smoothstep(1.0f, 0.55f, std::sqrt(dx * dx + dy * dy));
            img.at(x, y) = img.at(x, y) * (1 - 0.85f * k);
        }
    return img;
}

void makeLivesIcon(std::vector<uint8_t>& grey, std::vector<uint8_t>& white)
{
    // The ship from above, shaded silver, on white with a dark outline; drawn
    // four times larger and averaged down for smooth edges inside the outline.
    Textures t = makeTextures();
    Mesh ship = makeShip(t);
    for (Material& m : ship.materials) {
        // Without textures and with equal channels the render is pure grey, which lets the code
        // below read red alone.
        m.textureImage = nullptr;
        float lum = 0.3f * m.diffuse.r + 0.59f * m.diffuse.g + 0.11f * m.diffuse.b;
        m.diffuse = {lum, lum, lum};
        float e = 0.3f * m.emissive.r + 0.59f * m.emissive.g + 0.11f * m.emissive.b;
        m.emissive = {e, e, e};
    }
    const int n = kLivesSize, s = 4, big = n * s;
    Image layer(big, big, {-1, -1, -1});
    std::vector<float> depth;
    Camera cam;
    cam.orthographic = true;
    cam.aspect = 1.0f;
    cam.orthoHalfHeight = 0.86f;  // the ship spans 26 of the 32 pixels, a margin of white around
    Light light;
    light.position = {-3, 4, -10};
    light.intensity = 1.3f;
    renderMesh(ship, layer, depth, cam, light, {0, 0.05f, 0});
    std::vector<float> level(size_t(n) * n, 0), cover(size_t(n) * n, 0);
    for (int y = 0; y < big; ++y)
        for (int x = 0; x < big; ++x) {
            Rgb c = layer.at(x, y);
            size_t i = size_t(y / s) * n + x / s;
            if (c.r >= 0) {
                cover[i] += 1.0f / float(s * s);
                // level sums only covered samples but divides by all 16, so it is already weighted
                // by coverage.
                level[i] += std::min(1.0f, 0.15f + 0.95f * c.r) / float(s * s);
            }
        }
    grey.assign(size_t(n) * n, 255);
    white.assign(size_t(n) * n, 1);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Anything the ship or its one-pixel outline touches is icon.
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int xx = x + dx, yy = y + dy;
                    // A single covered sample in the pixel or its eight neighbours is enough; the
                    // bounds test keeps border pixels inside the array.
                    if (xx >= 0 && yy >= 0 && xx < n && yy < n && cover[size_t(yy) * n + xx] > 0)
                        near = true;
                }
            if (!near)
                continue;
            size_t i = size_t(y) * n + x;
            // Partly covered pixels blend the ship into its dark outline.
            const float outline = 0.1f;
            // Half covered by samples of level 0.6 gives 0.3 + 0.1 * 0.5 = 0.35, stored as 89. An
            // uncovered neighbour gets the outline value alone.
            float v = level[i] + outline * (1 - cover[i]);
            grey[i] = uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
            white[i] = 0;
        }
}

} // namespace artgen
