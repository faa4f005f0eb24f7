// Picture helpers: noise, glows, and JPEG/PNG encoding through libjpeg-turbo
// and libpng. Encoder errors end the tool (it is run by hand or by the tests).
#include "Image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace artgen {

std::vector<uint8_t> Image::toBytes(int cap) const
{
    std::vector<uint8_t> out(px_.size() * 3);
    auto quantise = [cap](float v) {
        float s = std::floor(v * 255.0f + 0.5f);
        if (s < 0)
            s = 0;
        if (s > float(cap))
            s = float(cap);
        return uint8_t(s);
    };
    for (size_t i = 0; i < px_.size(); ++i) {
        out[i * 3 + 0] = quantise(px_[i].r);
        out[i * 3 + 1] = quantise(px_[i].g);
        out[i * 3 + 2] = quantise(px_[i].b);
    }
    return out;
}

namespace {

uint32_t hash3(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

float lattice(int x, int y, uint32_t seed, int periodY)
{
    if (periodY > 0) {
        y %= periodY;
        if (y < 0)
            y += periodY;
    }
    return float(hash3(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

float smooth(float t) { return t * t * (3 - 2 * t); }

} // namespace

float valueNoise(float x, float y, uint32_t seed, int periodY)
{
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = smooth(x - float(ix)), fy = smooth(y - float(iy));
    float a = lattice(ix, iy, seed, periodY), b = lattice(ix + 1, iy, seed, periodY);
    float c = lattice(ix, iy + 1, seed, periodY), d = lattice(ix + 1, iy + 1, seed, periodY);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

float fractalNoise(float x, float y, uint32_t seed, int periodY, int octaves)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * valueNoise(x, y, seed + uint32_t(o) * 101u, periodY);
        norm += amp;
        x *= 2;
        y *= 2;
        periodY *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

void addGlow(Image& img, float cx, float cy, float radius, Rgb colour, bool wrapY)
{
    int reach = int(std::ceil(radius * 3));
    int copies = wrapY ? 3 : 1;
    for (int k = 0; k < copies; ++k) {
        float oy = wrapY ? float((k - 1) * img.height()) : 0.0f;
        int x0 = int(std::floor(cx)) - reach, x1 = int(std::floor(cx)) + reach;
        int y0 = int(std::floor(cy + oy)) - reach, y1 = int(std::floor(cy + oy)) + reach;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                if (!img.inside(x, y))
                    continue;
                float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - (cy + oy);
                float d2 = (dx * dx + dy * dy) / (radius * radius);
                if (d2 > 9)
                    continue;
                img.add(x, y, colour * std::exp(-d2 * 1.5f));
            }
    }
}

namespace {

void setUpCompressor(jpeg_compress_struct& c, int width, int height, int quality)
{
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    c.optimize_coding = FALSE;
    c.dct_method = JDCT_ISLOW;
    for (int i = 0; i < 3; ++i) {
        c.comp_info[i].h_samp_factor = 1;
        c.comp_info[i].v_samp_factor = 1;
    }
}

std::vector<uint8_t> takeBuffer(unsigned char* buffer, unsigned long size)
{
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}

// A compressor writing into memory with our settings; finish() returns the file.
struct MemoryJpeg {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    MemoryJpeg(int width, int height, int quality)
    {
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        jpeg_mem_dest(&c, &buffer, &size);
        setUpCompressor(c, width, height, quality);
    }

    std::vector<uint8_t> finish()
    {
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        return takeBuffer(buffer, size);
    }
};

} // namespace

std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality)
{
    MemoryJpeg out(width, height, quality);
    jpeg_compress_struct& c = out.c;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(c.next_scanline) * width * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    return out.finish();
}

namespace {

// The JPEG forward DCT of one 8x8 block of level-shifted samples, divided by
// the quantiser and rounded, in the natural order libjpeg stores blocks.
void quantiseBlock(const float samples[64], const UINT16* quant, JCOEF* out)
{
    static float basis[8][8];
    static bool ready = false;
    if (!ready) {
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                basis[u][x] = float((u == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * x + 1) * u * M_PI / 16.0));
        ready = true;
    }
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sum += double(samples[y * 8 + x]) * basis[u][x] * basis[v][y];
            double coef = sum / 4.0 / quant[v * 8 + u];
            out[v * 8 + u] = JCOEF(std::lround(coef));
        }
}

std::vector<uint8_t> encodeLumaTarget(const std::vector<float>& luma, int width, int height, int quality)
{
    MemoryJpeg out(width, height, quality);
    jpeg_compress_struct& c = out.c;

    JDIMENSION bw = JDIMENSION((width + 7) / 8), bh = JDIMENSION((height + 7) / 8);
    jvirt_barray_ptr arrays[3];
    for (auto& a : arrays)
        a = c.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, TRUE, bw, bh, 1);
    jpeg_write_coefficients(&c, arrays);

    const UINT16* quant = c.quant_tbl_ptrs[c.comp_info[0].quant_tbl_no]->quantval;
    for (JDIMENSION by = 0; by < bh; ++by) {
        JBLOCKARRAY rows =
            c.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&c), arrays[0], by, 1, TRUE);
        for (JDIMENSION bx = 0; bx < bw; ++bx) {
            float samples[64];
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    int sx = std::min(int(bx * 8) + x, width - 1), sy = std::min(int(by * 8) + y, height - 1);
                    samples[y * 8 + x] = luma[size_t(sy) * width + sx] - 128.0f;
                }
            quantiseBlock(samples, quant, rows[0][bx]);
        }
    }
    // Chroma blocks stay zero: neutral grey everywhere, so white is exact.
    return out.finish();
}

} // namespace

std::vector<uint8_t> encodeJpegGreyOnWhite(const std::vector<uint8_t>& grey, const std::vector<uint8_t>& white,
                                           int width, int height, int quality)
{
    std::vector<float> target(grey.begin(), grey.end());
    for (size_t i = 0; i < target.size(); ++i)
        if (white[i])
            target[i] = 255.0f;
    // Raise the luma aimed at every white pixel that still decodes below 255
    // until none does; pixels meant as icon keep their own values.
    std::vector<uint8_t> jpeg;
    for (int round = 0; round < 64; ++round) {
        jpeg = encodeLumaTarget(target, width, height, quality);
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        if (!decodeJpeg(jpeg, rgb, w, h))
            break;
        bool exact = true;
        for (size_t i = 0; i < target.size(); ++i) {
            if (!white[i])
                continue;
            int lowest = std::min({rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]});
            if (lowest < 255) {
                target[i] += float(255 - lowest) + 2.0f;
                exact = false;
            }
        }
        if (exact)
            return jpeg;
    }
    std::fprintf(stderr, "artgen: could not make the white of a keyed icon exact\n");
    return {};
}

bool decodeJpeg(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& rgb, int& width, int& height)
{
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return false;
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    width = int(d.output_width);
    height = int(d.output_height);
    rgb.assign(size_t(width) * height * 3, 0);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &rgb[size_t(d.output_scanline) * width * 3];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

namespace {
void pngAppend(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void pngFlush(png_structp) {}
} // namespace

std::vector<uint8_t> encodePng(const std::vector<uint8_t>& pixels, int width, int height, bool alpha)
{
    const size_t rowBytes = size_t(width) * (alpha ? 4 : 3);
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, pngAppend, pngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(&pixels[size_t(y) * rowBytes]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// BITMAPINFOHEADER, then the colour rows and the AND mask, both bottom-up;
// the header's height counts both halves.
std::vector<uint8_t> iconDib(const IconImage& image)
{
    const int n = image.size;
    const int maskRow = (n + 31) / 32 * 4;
    std::vector<uint8_t> out;
    putLe(out, 40, 4);
    putLe(out, uint32_t(n), 4);
    putLe(out, uint32_t(2 * n), 4);
    putLe(out, 1, 2);
    putLe(out, 32, 2);
    putLe(out, 0, 4);  // BI_RGB
    putLe(out, uint32_t(n * n * 4 + maskRow * n), 4);
    for (int i = 0; i < 4; ++i)
        putLe(out, 0, 4);
    for (int y = n - 1; y >= 0; --y)
        for (int x = 0; x < n; ++x) {
            const uint8_t* p = &image.rgba[(size_t(y) * n + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    // Clear pixels are masked out, so readers that ignore alpha show them clear.
    for (int y = n - 1; y >= 0; --y) {
        std::vector<uint8_t> row(size_t(maskRow), 0);
        for (int x = 0; x < n; ++x)
            if (image.rgba[(size_t(y) * n + x) * 4 + 3] == 0)
                row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

} // namespace

std::vector<uint8_t> encodeIco(const std::vector<IconImage>& images)
{
    std::vector<std::vector<uint8_t>> bodies;
    for (const IconImage& image : images) {
        if (image.size < 1 || image.size > 256 || image.rgba.size() != size_t(image.size) * image.size * 4)
            return {};
        bodies.push_back(image.size <= 64 ? iconDib(image) : encodePng(image.rgba, image.size, image.size, true));
        if (bodies.back().empty())
            return {};
    }
    std::vector<uint8_t> out;
    putLe(out, 0, 2);
    putLe(out, 1, 2);  // an icon, not a cursor
    putLe(out, uint32_t(images.size()), 2);
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int n = images[i].size;
        out.push_back(uint8_t(n == 256 ? 0 : n));  // 0 stands for 256
        out.push_back(uint8_t(n == 256 ? 0 : n));
        out.push_back(0);  // no palette
        out.push_back(0);
        putLe(out, 1, 2);   // planes
        putLe(out, 32, 2);  // bits per pixel
        putLe(out, uint32_t(bodies[i].size()), 4);
        putLe(out, offset, 4);
        offset += uint32_t(bodies[i].size());
    }
    for (const std::vector<uint8_t>& body : bodies)
        out.insert(out.end(), body.begin(), body.end());
    return out;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace artgen
