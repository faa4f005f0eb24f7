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

#include <algorithm>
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

// The decoder's state, at one address for the pointers libjpeg keeps.
struct DecoderState {
    DecoderState()
    {
        decoder.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = failLoad;
        errors.base.emit_message = onMessage;
        progress.base.progress_monitor = onProgress;
    }
    jpeg_decompress_struct decoder{};
    ErrorManager errors{};
    ProgressMonitor progress{};
    bool ready = false; // the header passed
    bool cmyk = false;
    std::vector<JSAMPLE> cmykRows;
};

// Room for the rows of one call of jpeg_read_scanlines: it gives one row
// group at the most, 1, 2 or 4 rows by the vertical sampling.
constexpr std::uint32_t kRowsAtOnce = 4;

// Each of the two steps below runs the decoder; libjpeg's errors land back
// in that step's frame only, which holds nothing that needs destroying.
bool header(DecoderState& s, const std::uint8_t* data, std::size_t size, Image& picture, std::string& error,
            const SizeLimits& limits)
{
    jpeg_decompress_struct& decoder = s.decoder;
    if (setjmp(s.errors.jump)) {
        error = s.errors.message;
        return false;
    }
    jpeg_create_decompress(&decoder); // clears all but the error manager
    decoder.progress = &s.progress.base;
    decoder.mem->max_memory_to_use = kMaxDecoderMemory;
    jpeg_mem_src(&decoder, data, static_cast<unsigned long>(size));
    jpeg_read_header(&decoder, TRUE);

    s.cmyk = decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK;
    decoder.out_color_space = s.cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&decoder);
    if (!checkSize(decoder.output_width, decoder.output_height, limits, error) ||
        !dataCanHoldBlocks(decoder, error) ||
        !checkFileCost(decoder.output_width, decoder.output_height, size, error))
        return false;

    picture.width = decoder.output_width;
    picture.height = decoder.output_height;
    picture.sourceFormat = decoder.num_components == 1 ? D3DFMT_L8 : D3DFMT_R8G8B8;
    picture.fileFormat = D3DXIFF_JPG;
    s.ready = true;
    return true;
}

// Inverted ink amounts (as Adobe writes them; the marker says so) into
// opaque 0xAARRGGBB: the colour is (255 - ink) darkened by black.
void fromCmyk(const JSAMPLE* s, std::uint32_t* target, std::uint32_t width, bool inverted)
{
    for (std::uint32_t x = 0; x < width; ++x, s += 4) {
        unsigned c = s[0], m = s[1], ye = s[2], k = s[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            ye = 255 - ye;
            k = 255 - k;
        }
        const unsigned r = (c * k + 127) / 255, g = (m * k + 127) / 255, b = (ye * k + 127) / 255;
        target[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
}

bool decodeRows(DecoderState& s, JpegRows& target, std::string& error)
{
    jpeg_decompress_struct& decoder = s.decoder;
    if (setjmp(s.errors.jump)) {
        error = s.errors.message;
        return false;
    }
    jpeg_start_decompress(&decoder);
    const bool inverted = decoder.saw_Adobe_marker;
    const std::uint32_t width = decoder.output_width;
    while (decoder.output_scanline < decoder.output_height) {
        const std::uint32_t y = decoder.output_scanline;
        const std::uint32_t count = std::min(kRowsAtOnce, decoder.output_height - y);
        std::size_t pitch = 0;
        std::uint32_t* first = target.rows(y, count, pitch);
        // BGRA bytes with an opaque alpha are the 0xAARRGGBB words themselves.
        JSAMPROW rows[kRowsAtOnce];
        for (std::uint32_t i = 0; i < count; ++i)
            rows[i] = s.cmyk ? s.cmykRows.data() + std::size_t{i} * width * 4
                             : reinterpret_cast<JSAMPLE*>(first + i * pitch);
        const JDIMENSION got = jpeg_read_scanlines(&decoder, rows, count);
        if (got == 0) {
            error = "no more scanlines";
            return false;
        }
        if (s.cmyk)
            for (JDIMENSION i = 0; i < got; ++i)
                fromCmyk(rows[i], first + i * pitch, width, inverted);
        target.written(y, got);
    }
    jpeg_finish_decompress(&decoder);
    return true;
}

// Rows into an Image's pixels, reserved whole but written a few rows at a
// time: a file that stops short fails before it has touched most of the pages.
class PixelRows final : public JpegRows {
public:
    explicit PixelRows(Image& image) : image_(image) {}
    std::uint32_t* rows(std::uint32_t y, std::uint32_t count, std::size_t& pitch) override
    {
        const std::size_t end = std::size_t{y + count} * image_.width;
        if (image_.pixels.size() < end)
            image_.pixels.resize(end);
        pitch = image_.width;
        return image_.pixels.data() + std::size_t{y} * image_.width;
    }
    void written(std::uint32_t, std::uint32_t) override {}

private:
    Image& image_;
};

} // namespace

struct JpegDecoder::State : DecoderState {};

JpegDecoder::JpegDecoder() = default;

JpegDecoder::~JpegDecoder()
{
    if (state)
        jpeg_destroy_decompress(&state->decoder);
}

bool JpegDecoder::readHeader(const std::uint8_t* data, std::size_t size, Image& picture, std::string& error,
                             const SizeLimits& limits)
{
    if (size == 0) {
        error = "JPEG: empty file";
        return false;
    }
    if (state)
        jpeg_destroy_decompress(&state->decoder);
    state.reset(new (std::nothrow) State);
    noMemory = !state;
    if (!state) {
        error = "JPEG: out of memory";
        return false;
    }
    if (header(*state, data, size, picture, error, limits))
        return true;
    error = "JPEG: " + error;
    return false;
}

bool JpegDecoder::decode(JpegRows& rows, std::string& error)
{
    if (!state || !state->ready) {
        error = "JPEG: no header read";
        return false;
    }
    if (state->cmyk) {
        try {
            const std::uint32_t count = std::min(kRowsAtOnce, state->decoder.output_height);
            state->cmykRows.assign(std::size_t{state->decoder.output_width} * 4 * count, 0);
        } catch (const std::bad_alloc&) {
            error = "JPEG: out of memory";
            noMemory = true;
            return false;
        }
    }
    if (decodeRows(*state, rows, error))
        return true;
    error = "JPEG: " + error;
    return false;
}

bool JpegDecoder::outOfMemory() const
{
    return noMemory || (state && state->errors.base.msg_code == JERR_OUT_OF_MEMORY);
}

bool readJpeg(const std::uint8_t* data, std::size_t size, Image& out, std::string& error, const SizeLimits& limits,
              LoadFailure* why)
{
    JpegDecoder decoder;
    const auto failed = [&]() {
        if (why)
            *why = decoder.outOfMemory() ? LoadFailure::Memory : LoadFailure::Data;
        return false;
    };
    if (!decoder.readHeader(data, size, out, error, limits))
        return failed();
    if (limits.headerOnly)
        return true;
    try {
        out.pixels.clear();
        out.pixels.reserve(std::size_t{out.width} * out.height);
    } catch (const std::bad_alloc&) {
        error = "JPEG: out of memory";
        if (why)
            *why = LoadFailure::Memory;
        return false;
    }
    PixelRows rows(out);
    return decoder.decode(rows, error) || failed();
}

} // namespace compat::image
