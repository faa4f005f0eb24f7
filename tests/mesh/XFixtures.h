// Helpers for tiny .x fixtures: a writer for the binary token form, the
// MSZIP container (zlib raw deflate, each block primed with the previous
// block), and scratch files that remove themselves.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <unistd.h>

namespace fixtures {

// Builds the bytes of small mesh files in memory, packs them if asked, and puts them on disk for a
// test. The builder appends each token to one growing buffer as it is called, so call order is
// file order, and returns itself so that calls chain. Its finished bytes can go through the block
// packer, which keeps the 16-byte header readable and deflates the rest, or straight to a scratch
// folder that lasts as long as its owning object.
class Binary {
public:
    explicit Binary(bool doubles = false) : doubles_(doubles)
    {
        // Both headers are exactly 16 bytes, the length compress() splits off; the last four
        // digits must agree with the width floats() writes.
        bytes_ = doubles ? "xof 0303bin 0064" : "xof 0303bin 0032";
    }
    Binary& token(uint16_t id)
    {
        put16(id);
        return *this;
    }
    Binary& name(const std::string& s)
    {
        put16(1);
        put32(uint32_t(s.size()));
        bytes_ += s;
        return *this;
    }
    Binary& string(const std::string& s)
    {
        put16(2);
        put32(uint32_t(s.size()));
        bytes_ += s;
        // Unlike a name, a string record ends with a further token, after the counted characters.
        put16(20);
        return *this;
    }
    Binary& open() { return token(10); }
    Binary& close() { return token(11); }
    Binary& ints(std::initializer_list<uint32_t> values)
    {
        put16(6);
        put32(uint32_t(values.size()));
        for (uint32_t v : values)
            put32(v);
        return *this;
    }
    Binary& floats(std::initializer_list<double> values)
    {
        put16(7);
        put32(uint32_t(values.size()));
        for (double v : values) {
            if (doubles_) {
                bytes_.append(reinterpret_cast<const char*>(&v), 8);
            } else {
                float f = float(v);
                bytes_.append(reinterpret_cast<const char*>(&f), 4);
            }
        }
        return *this;
    }
    Binary& raw(const std::string& s)
    {
        bytes_ += s;
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

private:
    // Copies the value as it lies in memory, so the output follows the host's byte order.
    void put16(uint16_t v) { bytes_.append(reinterpret_cast<const char*>(&v), 2); }
    void put32(uint32_t v) { bytes_.append(reinterpret_cast<const char*>(&v), 4); }
    bool doubles_;
    std::string bytes_;
};

// Packs an uncompressed .x file ("txt " or "bin ") into "tzip"/"bzip".
inline std::string compress(const std::string& file, size_t blockSize = 64)
{
    std::string header = file.substr(0, 16);
    header.replace(8, 4, header.compare(8, 4, "txt ") == 0 ? "tzip" : "bzip");
    const std::string body = file.substr(16);
    std::string out = header;
    // Counts the whole unpacked file, header included: a 150-byte body gives 166, and blocks of
    // 64, 64 and 22.
    uint32_t total = uint32_t(file.size());
    out.append(reinterpret_cast<const char*>(&total), 4);
    for (size_t at = 0; at < body.size(); at += blockSize) {
        const std::string block = body.substr(at, blockSize);
        z_stream z{};
        // Negative window bits give raw deflate, with no zlib header or checksum.
        deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        if (at > 0) {
            // Only the last block can be short, so the previous one is always full; its unpacked
            // bytes are the dictionary.
            const std::string previous = body.substr(at - blockSize, blockSize);
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(previous.data()), uInt(previous.size()));
        }
        // Sized from the worst case so that one Z_FINISH call can complete the block.
        std::string packed(deflateBound(&z, uLong(block.size())) + 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
        z.avail_in = uInt(block.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = uInt(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(packed.size() - z.avail_out);
        deflateEnd(&z);
        // Both sizes must fit 16 bits, which limits blockSize; the packed size also counts the two
        // "CK" bytes.
        uint16_t raw = uint16_t(block.size()), size = uint16_t(packed.size() + 2);
        out.append(reinterpret_cast<const char*>(&raw), 2);
        out.append(reinterpret_cast<const char*>(&size), 2);
        out += "CK";
        out += packed;
    }
    return out;
}

// A file in a fresh scratch folder, removed with the folder.
class ScratchDir {
public:
    ScratchDir()
    {
        // A writable array, since mkdtemp fills in the X characters in place.
        char pattern[] = "/tmp/korvane-mesh-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        // The error_code overload reports failure without throwing from the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    // The returned path is good only while this object lives; reusing a name overwrites the
    // earlier file.
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string p = path_ + "/" + name;
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return p;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace fixtures
