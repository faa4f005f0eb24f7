// Writes a flat grey JPEG of the given size, Huffman- or arithmetic-coded:
// sound data, the smallest file each coding gives for that many pixels
// (arithmetic coding, which no common tool writes, a few hundred bytes for
// any number). Usage: flat_jpeg huffman|arithmetic WIDTH HEIGHT FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

int main(int argc, char** argv)
{
    if (argc != 5 || (std::strcmp(argv[1], "huffman") != 0 && std::strcmp(argv[1], "arithmetic") != 0))
        return 2;
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    if (width <= 0 || height <= 0)
        return 2;
    std::FILE* file = std::fopen(argv[4], "wb");
    if (!file)
        return 1;
    jpeg_compress_struct encoder{};
    jpeg_error_mgr errors{};
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, file);
    encoder.image_width = JDIMENSION(width);
    encoder.image_height = JDIMENSION(height);
    encoder.input_components = 3;
    encoder.in_color_space = JCS_RGB;
    jpeg_set_defaults(&encoder);
    encoder.arith_code = std::strcmp(argv[1], "arithmetic") == 0;
    jpeg_start_compress(&encoder, TRUE);
    std::vector<unsigned char> row(std::size_t(width) * 3, 0x66);
    JSAMPROW rows[1] = {row.data()};
    while (encoder.next_scanline < encoder.image_height)
        jpeg_write_scanlines(&encoder, rows, 1);
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    return std::fclose(file) == 0 ? 0 : 1;
}
