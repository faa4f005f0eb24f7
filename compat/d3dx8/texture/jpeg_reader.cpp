// JPEG through libjpeg-turbo's decompressor, from memory. Every error and
// every warning that means lost or made-up pixels (corrupt or truncated data)
// jumps back here and fails the load; two warnings that leave every pixel as
// stored pass. Greyscale, colour and (Adobe) CMYK files; progressive ones up
// to a scan limit.
#include "image_readers.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h: the message codes.
#include <jerror.h>

#include <new>

namespace compat::image {
namespace {

// A progressive file can ask for thousands of scans of a huge picture; real
// ones use about ten.
constexpr int kMaxScans = 500;
constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void failLoad(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    if (manager->base.msg_code == JERR_OUT_OF_MEMORY)
        std::snprintf(manager->message, sizeof manager->message, "out of memory");
    else
        manager->base.format_message(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings that leave every pixel as the file stores it: bytes between
// segments that are not a marker (as some editors and cameras leave them),
// skipped to the next marker; and a JFIF revision newer than the decoder
// knows, whose segment it does not need.
bool harmless(int code)
{
    return code == JWRN_EXTRANEOUS_DATA || code == JWRN_JFIF_MAJOR;
}

// Level -1 is a warning: for any other code libjpeg would go on with lost or
// made-up data (a file that ends early, a bad code, a damaged restart).
void onMessage(j_common_ptr info, int level)
{
    if (level < 0 && !harmless(info->err->msg_code))
        failLoad(info);
}

// Every block of every component takes at least one bit of Huffman-coded
// data, so a header claiming more blocks than the rest of the file holds
// bits is refused before anything the size of the picture is allocated.
// Arithmetic coding can code a flat block in a small fraction of a bit, so
// there the floor is a byte for every 64 blocks, past the first
// kFreeArithmeticBlocks that any file may have: the pixels stay within
// 16 KB for each byte of the file, and a file of a few hundred bytes
// cannot claim 8192 x 8192.
constexpr std::uint64_t kFreeArithmeticBlocks = 32768; // a million colour pixels and more
constexpr std::uint64_t kArithmeticBlocksPerByte = 64;

bool dataCanHoldBlocks(const jpeg_decompress_struct& decoder, std::string& error)
{
    std::uint64_t blocks = 0;
    for (int i = 0; i < decoder.num_components; ++i)
        blocks += std::uint64_t{decoder.comp_info[i].width_in_blocks} * decoder.comp_info[i].height_in_blocks;
    const std::uint64_t bytes = decoder.src->bytes_in_buffer;
    if (decoder.arith_code ? blocks <= kFreeArithmeticBlocks + bytes * kArithmeticBlocksPerByte : blocks <= bytes * 8)
        return true;
    error = "data too short for a " + std::to_string(decoder.image_width) + " x " +
            std::to_string(decoder.image_height) + " picture (" + std::to_string(decoder.src->bytes_in_buffer) +
            " bytes after the header)";
    return false;
}

bool allocatePixels(Image& out, std::vector<JSAMPLE>& row, bool cmyk, std::string& error)
{
    try {
        // Reserved whole but written row by row: a file that stops short
        // fails before it has touched most of the pages.
        out.pixels.clear();
        out.pixels.reserve(std::size_t{out.width} * out.height);
        if (cmyk)
            row.assign(std::size_t{out.width} * 4, 0);
        return true;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
}

struct ProgressMonitor {
    jpeg_progress_mgr base;
};

void onProgress(j_common_ptr info)
{
    auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
    if (decoder->input_scan_number > kMaxScans) {
        auto* manager = reinterpret_cast<ErrorManager*>(info->err);
        std::snprintf(manager->message, sizeof manager->message, "more than %d scans", kMaxScans);
        std::longjmp(manager->jump, 1);
    }
}

// Runs the decoder; libjpeg's errors land back in this frame only, which
// holds nothing that needs destroying.
bool decode(jpeg_decompress_struct& decoder, ErrorManager& errors, ProgressMonitor& progress, const std::uint8_t* data,
            std::size_t size, Image& out, std::string& error, const SizeLimits& limits, std::vector<JSAMPLE>& row)
{
    if (setjmp(errors.jump)) {
        error = errors.message;
        return false;
    }
    jpeg_create_decompress(&decoder); // clears all but the error manager
    decoder.progress = &progress.base;
    decoder.mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_mem_src(&decoder, data, static_cast<unsigned long>(size));
    jpeg_read_header(&decoder, TRUE);

    const bool cmyk = decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK;
    decoder.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&decoder);
    if (!checkSize(decoder.output_width, decoder.output_height, limits, error) ||
        !dataCanHoldBlocks(decoder, error))
        return false;

    out.width = decoder.output_width;
    out.height = decoder.output_height;
    out.sourceFormat = decoder.num_components == 1 ? D3DFMT_L8 : D3DFMT_R8G8B8;
    out.fileFormat = D3DXIFF_JPG;
    if (!allocatePixels(out, row, cmyk, error))
        return false;

    jpeg_start_decompress(&decoder);
    // Adobe writes CMYK inverted; the marker says so.
    const bool inverted = decoder.saw_Adobe_marker;
    while (decoder.output_scanline < decoder.output_height) {
        const std::uint32_t y = decoder.output_scanline;
        out.pixels.resize(std::size_t{y + 1} * out.width);
        std::uint32_t* target = out.pixels.data() + std::size_t{y} * out.width;
        // BGRA bytes with an opaque alpha are the 0xAARRGGBB words themselves.
        JSAMPROW rows[1] = {cmyk ? row.data() : reinterpret_cast<JSAMPLE*>(target)};
        if (jpeg_read_scanlines(&decoder, rows, 1) != 1) {
            error = "no more scanlines";
            return false;
        }
        if (!cmyk)
            continue;
        const JSAMPLE* s = row.data();
        for (std::uint32_t x = 0; x < out.width; ++x, s += 4) {
            unsigned c = s[0], m = s[1], ye = s[2], k = s[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                ye = 255 - ye;
                k = 255 - k;
            }
            // Inverted ink amounts: the colour is (255 - ink) darkened by black.
            const unsigned r = (c * k + 127) / 255, g = (m * k + 127) / 255, b = (ye * k + 127) / 255;
            target[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    jpeg_finish_decompress(&decoder);
    return true;
}

} // namespace

bool readJpeg(const std::uint8_t* data, std::size_t size, Image& out, std::string& error, const SizeLimits& limits)
{
    if (size == 0) {
        error = "JPEG: empty file";
        return false;
    }
    jpeg_decompress_struct decoder{};
    ErrorManager errors{};
    decoder.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = failLoad;
    errors.base.emit_message = onMessage;
    ProgressMonitor progress{};
    progress.base.progress_monitor = onProgress;

    std::vector<JSAMPLE> row;
    const bool ok = decode(decoder, errors, progress, data, size, out, error, limits, row);
    jpeg_destroy_decompress(&decoder);
    if (!ok)
        error = "JPEG: " + error;
    return ok;
}

} // namespace compat::image
