// Checks the Windows half of the file reader on real files, run under
// Wine in a scratch folder: a regular file, an empty one, a missing one, a
// folder, a device, the size cap and an empty name; and reading in pieces,
// again from the start, and a file that shrinks while it is read. Prints one line per
// case that goes wrong; exit code 0 when none does.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "file_read.h"

namespace {

int failures = 0;

void expect(bool condition, const char* name, const std::string& detail)
{
    if (!condition) {
        std::printf("FAIL %s: %s\n", name, detail.c_str());
        ++failures;
    }
}

void writeFile(const char* path, const char* bytes, size_t size)
{
    FILE* file = std::fopen(path, "wb");
    if (file) {
        std::fwrite(bytes, 1, size, file);
        std::fclose(file);
    }
}

// A failed read: false, nothing kept, and the reason starting as given.
void expectFailure(const char* name, const char* path, const std::string& reason, std::uint64_t cap = 0)
{
    compat::file::Bytes bytes;
    std::string error;
    const bool ok = compat::file::readWhole(path, bytes, error, cap);
    expect(!ok && !bytes.data && bytes.size == 0, name, "read succeeded or kept data");
    expect(error.compare(0, reason.size(), reason) == 0, name, "error \"" + error + "\", expected \"" + reason + "...\"");
}

} // namespace

int main()
{
    const char content[] = {'x', 'o', 'f', '\0', '\xff'};
    writeFile("regular.bin", content, sizeof content);
    writeFile("empty.bin", "", 0);
    CreateDirectoryA("folder", nullptr);

    {
        compat::file::Bytes bytes;
        std::string error;
        const bool ok = compat::file::readWhole("regular.bin", bytes, error);
        expect(ok, "regular", "failed: " + error);
        expect(bytes.size == sizeof content && bytes.data && std::memcmp(bytes.data.get(), content, sizeof content) == 0,
               "regular", "size " + std::to_string(bytes.size) + " or bytes differ");
    }
    {
        compat::file::Bytes bytes;
        std::string error;
        const bool ok = compat::file::readWhole("empty.bin", bytes, error);
        expect(ok && bytes.size == 0 && !bytes.data, "empty", "not an empty success: " + error);
    }
    {
        compat::file::Bytes bytes;
        std::string error;
        const bool ok = compat::file::readWhole("regular.bin", bytes, error, sizeof content);
        expect(ok && bytes.size == sizeof content, "cap equal to the size", "refused: " + error);
    }
    expectFailure("missing", "missing.bin", "cannot open: ");
    expectFailure("folder", "folder", "is a directory");
    expectFailure("device", "NUL", "not a regular file");
    expectFailure("over the cap", "regular.bin", "file too large (5 bytes, at most 4)", 4);
    expectFailure("no name", "", "cannot open: no file name");
    {
        std::string error;
        compat::file::Reader reader;
        const bool opened = reader.open("regular.bin", error);
        expect(opened && reader.size() == sizeof content, "pieces", "open: " + error);
        char piece[3] = {};
        std::size_t got = 0;
        std::string read;
        while (opened && reader.read(piece, sizeof piece, got, error) && got > 0)
            read.append(piece, got);
        expect(read == std::string(content, sizeof content), "pieces", "read " + std::to_string(read.size()) + " bytes");
        expect(reader.rewind(error) && reader.read(piece, 2, got, error) && got == 2 && piece[0] == 'x',
               "rewind", "failed: " + error);

        compat::file::Reader shrunk;
        expect(shrunk.open("regular.bin", error), "shrunk", "open: " + error);
        writeFile("regular.bin", content, 2);
        const bool ok = shrunk.read(piece, sizeof piece, got, error);
        expect(!ok && error == "cannot read: file ended at byte 2 of 5", "shrunk", "error \"" + error + "\"");
        expect(!compat::file::Reader().open("folder", error) && error == "is a directory", "reader folder", error);
    }

    std::printf("%s\n", failures ? "file reader: FAILED" : "file reader: every case as expected");
    return failures ? 1 : 0;
}
