// The .x reader's entry: the file header, the format it names (text or
// binary, plain or MSZIP-compressed), the token source and the walker for
// it, and the messages a failed load gives.
#include "xfile_reader.h"

#include "binary_tokens.h"
#include "file_read.h"
#include "huge_pages.h"
#include "mszip.h"
#include "text_tokens.h"
#include "walker.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace xfile {

// Turns a path, an open reader or a block of memory into a Scene. parseFile() opens the file and
// hands it to parseOpen(), which looks at the first 16 bytes: plain text goes to
// parseTextPieces(), everything else is loaded whole and given to parse(). Both routes put a token
// source under the same Walker template, which fills the scene. A failure kind is set before the
// work starts and replaced when another cause turns up; parse() and parseTextPieces() store
// Failure::None only once the walk has finished.
DWORD Scene::fvf() const
{
    // Positions are the one part assumed present; an empty optional array leaves its flag out.
    // Normals and texture coordinates without colors give 0x002 | 0x010 | 0x100 = 0x112.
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
    // The braces zero the rest: ambient, emissive and power are 0, and there is no texture.
    Material m{};
    m.material.Diffuse = {0.5f, 0.5f, 0.5f, 0.0f};
    m.material.Specular = {0.5f, 0.5f, 0.5f, 0.0f};
    return m;
}

namespace {

struct Format {
    bool text = false;
    bool compressed = false;
    // Passed on to BinaryTokens only; the text route does not use it.
    bool doubles = false;
};

// The 16-byte header's checks, with their messages.
bool readHeader(const uint8_t* bytes, size_t size, const std::string& file, Format& f, std::string& message)
{
    if (size == 0) {
        message = file + ": empty file";
        return false;
    }
    if (size < 16) {
        // The offset given is where the data ends, so a 10-byte file fails at byte 10.
        message = file + ": byte " + std::to_string(size) + ": truncated header";
        return false;
    }
    if (std::memcmp(bytes, "xof ", 4) != 0) {
        message = file + ": byte 0: not a .x file";
        return false;
    }
    // The header fields have no terminator, hence views of exactly four bytes, at offsets 8 and
    // 12.
    const std::string_view format(reinterpret_cast<const char*>(bytes) + 8, 4);
    const std::string_view floats(reinterpret_cast<const char*>(bytes) + 12, 4);
    f.text = format == "txt " || format == "tzip";
    f.compressed = format == "tzip" || format == "bzip";
    // f.text already covers both text names, so only the binary ones are left to rule out.
    if (!f.text && format != "bin " && format != "bzip") {
        message = file + ": byte 8: unknown format '" + std::string(format) + "'";
        return false;
    }
    if (floats != "0032" && floats != "0064") {
        message = file + ": byte 12: unknown float size '" + std::string(floats) + "'";
        return false;
    }
    f.doubles = floats == "0064";
    return true;
}

std::string textFailure(const std::string& file, size_t line, const std::string& what)
{
    return file + ":" + std::to_string(line) + ": " + what;
}

// A read that failed part way through a file read in pieces.
struct FileFault {
    std::string what;
};

// Lets TextTokens pull its window from an open Reader. read() can return only a byte count, so a
// disk error leaves as a FileFault, passing up through the tokenizer and walker to
// parseTextPieces(). The Reader is borrowed and must outlive the feed.
class FileFeed final : public BodyFeed {
public:
    explicit FileFeed(compat::file::Reader& file) : file_(file) {}
    size_t read(char* into, size_t n) override
    {
        size_t got = 0;
        std::string error;
        if (!file_.read(into, n, got, error))
            throw FileFault{error};
        return got;
    }

private:
    compat::file::Reader& file_;
};

// The line of body offset `pos` in a text file read in pieces: its bytes
// once more, counting. A file that changed since reads as it now is.
size_t lineInFile(compat::file::Reader& file, size_t pos)
{
    std::string error;
    if (!file.rewind(error))
        return 1;
    char piece[65536];
    size_t got = 0, line = 1;
    // Body offsets start after the 16-byte header, so those bytes are passed over uncounted. With
    // full pieces, pos 70000 counts 65520 bytes of the first piece (from 16) and the remaining
    // 4480 of the second.
    uint64_t skip = 16, left = pos;
    while (left > 0 && file.read(piece, sizeof piece, got, error) && got > 0) {
        const size_t from = size_t(std::min<uint64_t>(skip, got));
        skip -= from;
        const size_t n = size_t(std::min<uint64_t>(left, got - from));
        line += size_t(std::count(piece + from, piece + from + n, '\n'));
        left -= n;
    }
    return line;
}

// An uncompressed text file, header checked, read through the window.
bool parseTextPieces(compat::file::Reader& file, const std::string& name, size_t windowBytes, Scene& scene,
                     std::string& message, Failure& failure)
{
    // Stands for a ParseError; the other handlers below replace it.
    failure = Failure::Data;
    try {
        FileFeed feed(file);
        // The header has been read by now, so size less done is the length of the body alone.
        TextTokens reader(feed, size_t(file.size() - file.done()), windowBytes);
        try {
            Walker<TextTokens>(reader, scene).run();
        } catch (const ParseError& e) {
            message = textFailure(name, lineInFile(file, e.pos), e.what);
            return false;
        } catch (const FileFault& e) {
            // Drops the partly built mesh, which a ParseError leaves in place.
            scene = Scene{};
            message = name + ": " + e.what;
            failure = Failure::File;
            return false;
        }
    } catch (const std::bad_alloc&) {
        scene = Scene{};
        message = name + ": out of memory";
        failure = Failure::Memory;
        return false;
    }
    failure = Failure::None;
    return true;
}

}  // namespace

bool parse(const void* data, size_t size, const char* name, Scene& scene, std::string& message, Failure* why)
{
    Failure ignored;
    // Lets the code below set the reason without testing for a null `why`.
    Failure& failure = why ? *why : ignored;
    failure = Failure::Data;
    scene = Scene{};
    const auto* bytes = static_cast<const uint8_t*>(data);
    const std::string file = name ? name : "(memory)";
    Format format;
    if (!readHeader(bytes, size, file, format, message))
        return false;

    std::vector<uint8_t> inflated;
    const uint8_t* body = bytes + 16;
    size_t bodySize = size - 16;
    try {
        if (format.compressed) {
            std::string what;
            size_t at = 0;
            if (!inflateBody(bytes, size, inflated, what, at)) {
                message = file + ": byte " + std::to_string(at) + ": " + what;
                return false;
            }
            body = inflated.data();
            bodySize = inflated.size();
        }
        if (format.text) {
            const char* b = reinterpret_cast<const char*>(body);
            TextTokens reader(b, b + bodySize);
            try {
                Walker<TextTokens>(reader, scene).run();
            } catch (const ParseError& e) {
                const size_t line = 1 + size_t(std::count(b, b + std::min(e.pos, bodySize), '\n'));
                message = textFailure(file, line, e.what);
                return false;
            }
        } else {
            BinaryTokens reader(body, body + bodySize, format.doubles);
            try {
                Walker<BinaryTokens>(reader, scene).run();
            } catch (const ParseError& e) {
                // e.pos counts from the start of the body; adding 16 makes it a file offset in an
                // uncompressed file, so an error at the body's first byte is reported as byte 16.
                message = file + ": byte " + std::to_string(e.pos + 16) +
                          (format.compressed ? " of the inflated data" : "") + ": " + e.what;
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        // The scene and the inflated body are released before the message is put together, as that
        // needs memory too.
        scene = Scene{};
        inflated = std::vector<uint8_t>{};
        message = file + ": out of memory";
        failure = Failure::Memory;
        return false;
    }
    failure = Failure::None;
    return true;
}

bool parseOpen(compat::file::Reader& file, const char* name, Scene& scene, std::string& message, Failure* why,
               size_t windowBytes)
{
    Failure ignored;
    Failure& failure = why ? *why : ignored;
    // Covers the read errors below; parseTextPieces() and parse() set their own result over it.
    failure = Failure::File;
    scene = Scene{};
    const std::string shown = name ? name : "(null)";
    std::string error;
    try {
        // The header decides: plain text is read through the window, all
        // else (binary, compressed, a bad header) whole, as parse() takes it.
        uint8_t head[16];
        size_t got = 0;
        if (!file.read(head, sizeof head, got, error)) {
            message = shown + ": " + error;
            return false;
        }
        Format format;
        std::string ignoredMessage;
        // The header's message is dropped because parse() checks the same bytes again and reports
        // for itself. A file shorter than 16 bytes goes that way too.
        if (got == 16 && readHeader(head, got, shown, format, ignoredMessage) && format.text && !format.compressed)
            return parseTextPieces(file, shown, windowBytes, scene, message, failure);
        const size_t size = size_t(file.size());
        // nothrow gives null in place of an exception, and the array is not zeroed first. The max
        // asks for one byte even when the file is empty.
        std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[std::max<size_t>(size, 1)]);
        if (!bytes) {
            message = shown + ": out of memory";
            failure = Failure::Memory;
            return false;
        }
        compat::memory::adviseHugePages(bytes.get(), size);
        // The reader has already moved past these bytes, so they are copied in and the rest is
        // read in behind them.
        std::memcpy(bytes.get(), head, got);
        size_t rest = 0;
        if (!file.read(bytes.get() + got, size - got, rest, error)) {
            message = shown + ": " + error;
            return false;
        }
        return parse(bytes.get(), size, name, scene, message, why);
    } catch (const std::bad_alloc&) {
        message = shown + ": out of memory";
        failure = Failure::Memory;
        return false;
    }
}

bool parseFile(const char* path, Scene& scene, std::string& message, Failure* why, size_t windowBytes)
{
    const std::string file = path ? path : "(null)";
    compat::file::Reader reader;
    std::string error;
    // The size limit is handed to open(), ahead of parseOpen() sizing a buffer from the file.
    if (!reader.open(path, error, kMaxFileBytes, why)) {
        message = file + ": " + error;
        return false;
    }
    return parseOpen(reader, path, scene, message, why, windowBytes);
}

}  // namespace xfile
