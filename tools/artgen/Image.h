// Float RGB pictures, a seeded random source and the few drawing helpers the
// art needs. Everything here is deterministic: no clock, no global state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb mix(Rgb a, Rgb b, float t) { return a * (1 - t) + b * t; }
// Colours are given as 0..255 in the art code, stored as 0..1.
inline Rgb rgb255(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

// PCG32: the same stream on every machine for a given seed.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed * 6364136223846793005ULL + 1442695040888963407ULL) { next(); }
    uint32_t next()
    {
        uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
        uint32_t xorshifted = uint32_t(((old >> 18u) ^ old) >> 27u);
        uint32_t rot = uint32_t(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
    }
    // Uniform in [0, 1).
    float unit() { return float(next() >> 8) * (1.0f / 16777216.0f); }
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }

private:
    uint64_t state_;
};

class Image {
public:
    Image() = default;
    Image(int width, int height, Rgb fill = {}) : w_(width), h_(height), px_(size_t(width) * height, fill) {}
    int width() const { return w_; }
    int height() const { return h_; }
    Rgb& at(int x, int y) { return px_[size_t(y) * w_ + x]; }
    const Rgb& at(int x, int y) const { return px_[size_t(y) * w_ + x]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    // Adds light; coverage-weighted blend for paint.
    void add(int x, int y, Rgb c)
    {
        if (inside(x, y))
            at(x, y) = at(x, y) + c;
    }
    void blend(int x, int y, Rgb c, float alpha)
    {
        if (inside(x, y) && alpha > 0)
            at(x, y) = mix(at(x, y), c, alpha > 1 ? 1 : alpha);
    }
    // 8-bit RGB rows, each channel clamped to [0, cap].
    std::vector<uint8_t> toBytes(int cap = 255) const;

private:
    int w_ = 0, h_ = 0;
    std::vector<Rgb> px_;
};

// Smooth value noise on an integer lattice; the lattice wraps every
// `periodY` cells vertically (0 = no wrap), which keeps a tiled picture seamless.
float valueNoise(float x, float y, uint32_t seed, int periodY);
// A few octaves of valueNoise, each octave's period doubling with its frequency.
float fractalNoise(float x, float y, uint32_t seed, int periodY, int octaves);

// A soft round glow centred on (cx, cy), added; wrapY repeats it a picture
// height above and below so it crosses a vertical seam.
void addGlow(Image& img, float cx, float cy, float radius, Rgb colour, bool wrapY = false);

// Encodes baseline JPEG, quality given, 4:4:4 (no chroma subsampling).
std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality);
// The same format, but pixels flagged in `white` decode to exactly (255, 255, 255):
// their luma is aimed above the top of the range so the decoder's clamp lands on
// white despite the ringing of nearby edges. Chroma is left neutral everywhere, so
// the picture comes out grey.
std::vector<uint8_t> encodeJpegGreyOnWhite(const std::vector<uint8_t>& grey, const std::vector<uint8_t>& white,
                                           int width, int height, int quality);
// Decodes a JPEG to 8-bit RGB; false when it is not one.
bool decodeJpeg(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& rgb, int& width, int& height);
// 8-bit rows of RGB, or of RGBA (straight alpha) when `alpha`.
std::vector<uint8_t> encodePng(const std::vector<uint8_t>& pixels, int width, int height, bool alpha = false);

// One square picture of an icon file: RGBA rows (straight alpha), size x size.
struct IconImage {
    int size = 0;
    std::vector<uint8_t> rgba;
};
// A Windows .ico file of the pictures, in the order given (1 to 256 pixels).
// Pictures up to 64 pixels are 32-bit DIBs with their AND mask, for every
// reader; larger ones are PNG, as the platform stores its large icons.
std::vector<uint8_t> encodeIco(const std::vector<IconImage>& images);

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace artgen
