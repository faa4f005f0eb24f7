// The .x reader's entry: the file header, the format it names (text or
// binary, plain or MSZIP-compressed), the token source and the walker for
// it, and the messages a failed load gives.
#include "xfile_reader.h"

#include "binary_tokens.h"
#include "file_read.h"
#include "mszip.h"
#include "text_tokens.h"
#include "walker.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace xfile {

DWORD Scene::fvf() const
{
    DWORD f = D3DFVF_XYZ;
    if (!normals.empty())
        f |= D3DFVF_NORMAL;
    if (!colors.empty())
        f |= D3DFVF_DIFFUSE;
    if (!texCoords.empty())
        f |= D3DFVF_TEX1;
    return f;
}

Material defaultMaterial()
{
    Material m{};
    m.material.Diffuse = {0.5f, 0.5f, 0.5f, 0.0f};
    m.material.Specular = {0.5f, 0.5f, 0.5f, 0.0f};
    return m;
}

bool parse(const void* data, size_t size, const char* name, Scene& scene, std::string& message, Failure* why)
{
    Failure ignored;
    Failure& failure = why ? *why : ignored;
    failure = Failure::Data;
    scene = Scene{};
    const auto* bytes = static_cast<const uint8_t*>(data);
    const std::string file = name ? name : "(memory)";
    if (size == 0) {
        message = file + ": empty file";
        return false;
    }
    if (size < 16) {
        message = file + ": byte " + std::to_string(size) + ": truncated header";
        return false;
    }
    if (std::memcmp(bytes, "xof ", 4) != 0) {
        message = file + ": byte 0: not a .x file";
        return false;
    }
    const std::string_view format(reinterpret_cast<const char*>(bytes) + 8, 4);
    const std::string_view floats(reinterpret_cast<const char*>(bytes) + 12, 4);
    const bool text = format == "txt " || format == "tzip";
    const bool compressed = format == "tzip" || format == "bzip";
    if (!text && format != "bin " && format != "bzip") {
        message = file + ": byte 8: unknown format '" + std::string(format) + "'";
        return false;
    }
    if (floats != "0032" && floats != "0064") {
        message = file + ": byte 12: unknown float size '" + std::string(floats) + "'";
        return false;
    }

    std::vector<uint8_t> inflated;
    const uint8_t* body = bytes + 16;
    size_t bodySize = size - 16;
    try {
        if (compressed) {
            std::string what;
            size_t at = 0;
            if (!inflateBody(bytes, size, inflated, what, at)) {
                message = file + ": byte " + std::to_string(at) + ": " + what;
                return false;
            }
            body = inflated.data();
            bodySize = inflated.size();
        }
        if (text) {
            const char* b = reinterpret_cast<const char*>(body);
            TextTokens reader(b, b + bodySize);
            try {
                Walker<TextTokens>(reader, scene).run();
            } catch (const ParseError& e) {
                size_t line = 1 + size_t(std::count(b, b + std::min(e.pos, bodySize), '\n'));
                message = file + ":" + std::to_string(line) + ": " + e.what;
                return false;
            }
        } else {
            BinaryTokens reader(body, body + bodySize, floats == "0064");
            try {
                Walker<BinaryTokens>(reader, scene).run();
            } catch (const ParseError& e) {
                message = file + ": byte " + std::to_string(e.pos + 16) + (compressed ? " of the inflated data" : "") +
                          ": " + e.what;
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        scene = Scene{};
        inflated = std::vector<uint8_t>{};
        message = file + ": out of memory";
        failure = Failure::Memory;
        return false;
    }
    failure = Failure::None;
    return true;
}

bool parseFile(const char* path, Scene& scene, std::string& message, Failure* why)
{
    const std::string file = path ? path : "(null)";
    compat::file::Bytes bytes;
    std::string error;
    if (!compat::file::readWhole(path, bytes, error, kMaxFileBytes)) {
        if (why)
            *why = error == "out of memory" ? Failure::Memory : Failure::File;
        message = file + ": " + error;
        return false;
    }
    return parse(bytes.begin(), bytes.size, path, scene, message, why);
}

}  // namespace xfile
