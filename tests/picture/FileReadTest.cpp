// The whole-file reader every loader here uses: special files refused
// without blocking, the system's reason when a file cannot be opened, the
// size cap, and an allocation that fails reported as a failed read.
#include "PictureFixtures.h"

#include <file_read.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace picture_test;

namespace {

std::string freshDir()
{
    return std::filesystem::path(writeTempFile("x", {})).parent_path().string();
}

std::string readError(const std::string& path, std::uint64_t maxBytes = compat::file::kNoLimit)
{
    compat::file::Bytes bytes;
    std::string error;
    if (compat::file::readWhole(path.c_str(), bytes, error, maxBytes))
        return "read " + std::to_string(bytes.size) + " bytes";
    EXPECT_EQ(bytes.size, 0u);
    EXPECT_EQ(bytes.data, nullptr);
    return error;
}

} // namespace

TEST(FileRead, GivesTheWholeFileAndAnEmptyOneAsEmpty)
{
    Bytes content(70000);
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    compat::file::Bytes bytes;
    std::string error;
    ASSERT_TRUE(compat::file::readWhole(writeTempFile("data.bin", content).c_str(), bytes, error)) << error;
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), content);

    ASSERT_TRUE(compat::file::readWhole(writeTempFile("empty.bin", {}).c_str(), bytes, error)) << error;
    EXPECT_EQ(bytes.size, 0u);
}

TEST(FileRead, SaysWhyAFileCannotBeRead)
{
    const std::string dir = freshDir();
    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string loop = dir + "/loop";
    ASSERT_EQ(::symlink("loop", loop.c_str()), 0);
    const std::string plain = writeTempFile("plain.bin", Bytes(10, 1));

    struct Case {
        const char* what;
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {"missing", dir + "/none.png", "cannot open: No such file or directory"},
        {"a file as a folder", plain + "/x.png", "cannot open: Not a directory"},
        {"symlink loop", loop, "cannot open: Too many levels of symbolic links"},
        {"directory", dir, "is a directory"},
        // A FIFO with no writer: refused at once instead of waiting for one.
        {"fifo", fifo, "not a regular file"},
        {"character device", "/dev/null", "not a regular file"},
        {"no name", "", "cannot open: no file name"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readError(c.path), c.error) << c.what;
}

TEST(FileRead, UnreadableFileGivesPermissionDenied)
{
    const std::string path = writeTempFile("secret.bin", Bytes(4, 0));
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    // Root reads files whatever their mode, so the child gives that up first.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                std::_Exit(2);
            const std::string error = readError(path);
            std::fprintf(stderr, "[%s]\n", error.c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "\\[cannot open: Permission denied\\]");
}

TEST(FileRead, SizeCapRefusesLargerFilesOnly)
{
    const std::string path = writeTempFile("ten.bin", Bytes(10, 3));
    EXPECT_EQ(readError(path, 10), "read 10 bytes");
    EXPECT_EQ(readError(path, 9), "file too large (10 bytes, at most 9)");
}

TEST(FileRead, AllocationFailureIsAFailedRead)
{
    // A sparse 1 GB file read under an address-space limit far below it.
    const std::string path = writeTempFile("big.bin", {});
    ASSERT_EQ(::truncate(path.c_str(), std::int64_t{1} << 30), 0);
    EXPECT_EXIT(
        {
            if (!limitAddressSpace(rlim_t{64} << 20))
                std::_Exit(2);
            const std::string error = readError(path);
            std::fprintf(stderr, "[%s]\n", error.c_str());
            std::_Exit(error == "out of memory" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "\\[out of memory\\]");
}

TEST(FileRead, ReaderGivesPiecesUpToTheSizeItOpenedWith)
{
    Bytes content(10000);
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
    const std::string path = writeTempFile("pieces.bin", content);
    std::string error;

    // In pieces, then past the end (nothing), then again from the start.
    compat::file::Reader reader;
    ASSERT_TRUE(reader.open(path.c_str(), error)) << error;
    EXPECT_EQ(reader.size(), content.size());
    Bytes got;
    std::uint8_t piece[3000];
    std::size_t n = 0;
    while (reader.read(piece, sizeof piece, n, error) && n > 0)
        got.insert(got.end(), piece, piece + n);
    EXPECT_EQ(got, content);
    EXPECT_EQ(reader.done(), content.size());
    ASSERT_TRUE(reader.rewind(error)) << error;
    ASSERT_TRUE(reader.read(piece, 5, n, error)) << error;
    EXPECT_EQ(Bytes(piece, piece + n), Bytes(content.begin(), content.begin() + 5));

    // Grown after the open: the new bytes are not read.
    compat::file::Reader grown;
    ASSERT_TRUE(grown.open(path.c_str(), error)) << error;
    ASSERT_EQ(::truncate(path.c_str(), 20000), 0);
    ASSERT_TRUE(grown.read(piece, sizeof piece, n, error));
    ASSERT_TRUE(grown.read(piece, sizeof piece, n, error));
    ASSERT_TRUE(grown.read(piece, sizeof piece, n, error));
    ASSERT_TRUE(grown.read(piece, sizeof piece, n, error));
    EXPECT_EQ(n, 1000u);
    ASSERT_TRUE(grown.read(piece, sizeof piece, n, error));
    EXPECT_EQ(n, 0u);

    // Shrunk after the open: the read that finds the end early fails with where.
    compat::file::Reader shrunk;
    ASSERT_TRUE(shrunk.open(path.c_str(), error)) << error;
    ASSERT_TRUE(shrunk.read(piece, sizeof piece, n, error)) << error;
    ASSERT_EQ(::truncate(path.c_str(), 4500), 0);
    EXPECT_FALSE(shrunk.read(piece, sizeof piece, n, error));
    EXPECT_EQ(error, "cannot read: file ended at byte 4500 of 20000");

    // The open makes readWhole's checks.
    EXPECT_FALSE(compat::file::Reader().open(path.c_str(), error, 4499));
    EXPECT_EQ(error, "file too large (4500 bytes, at most 4499)");
    EXPECT_FALSE(compat::file::Reader().open("/dev/null", error));
    EXPECT_EQ(error, "not a regular file");
}
