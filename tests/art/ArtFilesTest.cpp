// The committed Data/ pictures and models as files: each JPEG decodes to its
// size as baseline 4:4:4, the keyed pictures keep or avoid exact white as the
// keys need, the title leaves the prompt's corner dark, the models are text
// .x naming textures that exist, and the generator rebuilds Data/ byte for byte.
#include <gtest/gtest.h>

#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kData = KORVANE_DATA_DIR;

std::vector<unsigned char> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Decoded {
    int width = 0, height = 0, subsampling = -1;
    std::vector<unsigned char> rgb;
    bool ok = false;

    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    bool white(int x, int y) const
    {
        const unsigned char* p = at(x, y);
        return p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
};

Decoded decode(const std::vector<unsigned char>& jpeg)
{
    Decoded d;
    tjhandle h = tjInitDecompress();
    int colourspace = 0;
    if (tjDecompressHeader3(h, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &d.width, &d.height,
                            &d.subsampling, &colourspace) == 0) {
        d.rgb.resize(static_cast<size_t>(d.width) * d.height * 3);
        d.ok = tjDecompress2(h, jpeg.data(), static_cast<unsigned long>(jpeg.size()), d.rgb.data(), d.width, 0,
                             d.height, TJPF_RGB, 0) == 0;
    }
    tjDestroy(h);
    return d;
}

Decoded decodeFile(const char* name) { return decode(readBytes(kData / name)); }

// The frame markers present: 0xC0 baseline, 0xC2 progressive, and so on.
std::vector<int> frameMarkers(const std::vector<unsigned char>& jpeg)
{
    std::vector<int> found;
    for (size_t i = 2; i + 3 < jpeg.size();) {
        if (jpeg[i] != 0xFF)
            break;
        const int marker = jpeg[i + 1];
        if (marker == 0xDA)
            break;  // entropy-coded data follows
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            found.push_back(marker);
        i += 2 + ((size_t(jpeg[i + 2]) << 8) | jpeg[i + 3]);
    }
    return found;
}

struct Picture {
    const char* name;
    int width, height;
};
void PrintTo(const Picture& p, std::ostream* out) { *out << p.name; }

class Pictures : public ::testing::TestWithParam<Picture> {};

TEST_P(Pictures, DecodeToTheirSizeAsBaselineWithoutChromaSubsampling)
{
    const Picture p = GetParam();
    const std::vector<unsigned char> jpeg = readBytes(kData / p.name);
    ASSERT_FALSE(jpeg.empty()) << p.name;
    const Decoded d = decode(jpeg);
    ASSERT_TRUE(d.ok) << p.name << ": " << tjGetErrorStr();
    EXPECT_EQ(d.width, p.width) << p.name;
    EXPECT_EQ(d.height, p.height) << p.name;
    EXPECT_EQ(d.subsampling, TJSAMP_444) << p.name;
    EXPECT_EQ(frameMarkers(jpeg), std::vector<int>{0xC0}) << p.name << " is not plain baseline";
}

// The three the game shows, and the model textures (powers of two, so the
// texture loader keeps them pixel for pixel).
INSTANTIATE_TEST_SUITE_P(Data, Pictures,
                         ::testing::Values(Picture{"intro.jpg", 744, 575}, Picture{"back.jpg", 744, 1000},
                                           Picture{"lives.jpg", 32, 32}, Picture{"ship_hull.jpg", 128, 128},
                                           Picture{"enemy_hull.jpg", 128, 128}, Picture{"bolt.jpg", 32, 32}),
                         [](const ::testing::TestParamInfo<Picture>& p) {
                             std::string n = p.param.name;
                             return n.substr(0, n.find('.'));
                         });

TEST(LivesIcon, WhiteDecodesExactlyAndNothingNearWhiteIsLeftAroundTheShip)
{
    const Decoded d = decodeFile("lives.jpg");
    ASSERT_TRUE(d.ok);
    // A border two pixels wide is white all round.
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x)
            if (x < 2 || y < 2 || x >= d.width - 2 || y >= d.height - 2) {
                EXPECT_TRUE(d.white(x, y)) << "border pixel " << x << "," << y;
            }
    // The key removes exact white only: an almost-white pixel would stay as a
    // pale fringe over the dark play screen.
    int icon = 0, fringe = 0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const unsigned char* p = d.at(x, y);
            if (d.white(x, y))
                continue;
            ++icon;
            if (std::min({p[0], p[1], p[2]}) >= 235)
                ++fringe;
        }
    EXPECT_EQ(fringe, 0);
    EXPECT_GT(icon, 250) << "the ship should fill a good part of the icon";
    EXPECT_FALSE(d.white(d.width / 2, d.height / 2));
}

TEST(Background, HasNoKeyWhiteTexel)
{
    const Decoded d = decodeFile("back.jpg");
    ASSERT_TRUE(d.ok);
    int white = 0, lit = 0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            white += d.white(x, y);
            lit += d.at(x, y)[0] > 150;
        }
    EXPECT_EQ(white, 0);
    EXPECT_GT(lit, 200) << "a starfield needs stars";
}

TEST(Background, BottomEdgeRunsOnIntoTheTopEdge)
{
    const Decoded d = decodeFile("back.jpg");
    ASSERT_TRUE(d.ok);
    auto rowDifference = [&](int a, int b) {
        double sum = 0;
        for (int x = 0; x < d.width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(int(d.at(x, a)[c]) - int(d.at(x, b)[c]));
        return sum / (d.width * 3);
    };
    // The seam between the stacked copies should look like any other pair of rows.
    double inside = 0;
    for (int y = 1; y < d.height; ++y)
        inside += rowDifference(y - 1, y);
    inside /= d.height - 1;
    const double seam = rowDifference(d.height - 1, 0);
    EXPECT_LT(seam, inside * 1.6 + 0.5) << "mean step between rows " << inside;
    // The slow nebula runs on too: the average colour near each edge matches.
    auto bandMean = [&](int y0, int y1, int c) {
        double s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < d.width; ++x)
                s += d.at(x, y)[c];
        return s / ((y1 - y0) * d.width);
    };
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(bandMean(d.height - 4, d.height, c), bandMean(0, 4, c), 1.5) << "channel " << c;
}

TEST(Intro, TitleIsSetThePromptCornerStaysDarkAndNothingIsKeyed)
{
    const Decoded d = decodeFile("intro.jpg");
    ASSERT_TRUE(d.ok);
    // "Press Enter" is drawn in 0xCC2222, about 28 px high, centred on x = 85 from y = 525.
    double sum = 0;
    int brightest = 0, n = 0;
    for (int y = 518; y < 560; ++y)
        for (int x = 15; x < 155; ++x) {
            const unsigned char* p = d.at(x, y);
            sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            brightest = std::max({brightest, int(p[0]), int(p[1]), int(p[2])});
            ++n;
        }
    EXPECT_LT(sum / n, 12.0);
    EXPECT_LT(brightest, 90);
    // The title's warm letters across the top.
    int warm = 0;
    for (int y = 40; y < 180; ++y)
        for (int x = 80; x < 664; ++x) {
            const unsigned char* p = d.at(x, y);
            warm += p[0] > 200 && p[1] > 90 && p[2] < 170;
        }
    EXPECT_GT(warm, 3000);
    // Loaded with the key 0xFF92260D: a texel decoding to it would be a hole.
    int keyed = 0;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const unsigned char* p = d.at(x, y);
            keyed += p[0] == 0x92 && p[1] == 0x26 && p[2] == 0x0D;
        }
    EXPECT_EQ(keyed, 0);
}

// Each model is text .x with a frame and a mesh, materials, texture
// coordinates and at least one texture, named as the game opens it.
TEST(Models, AreTextXNamingTexturesThatExist)
{
    for (const char* name : {"ship.x", "enemy1.x", "bullet.x"}) {
        SCOPED_TRACE(name);
        const std::vector<unsigned char> bytes = readBytes(kData / name);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.substr(0, 16), "xof 0303txt 0032");
        for (const char* part : {"Frame ", "FrameTransformMatrix", "Mesh ", "MeshMaterialList", "Material ",
                                 "MeshTextureCoords", "TextureFilename"})
            EXPECT_NE(text.find(part), std::string::npos) << part;
        const std::regex texture("TextureFilename\\s*\\{\\s*\"([^\"]*)\"");
        int named = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), texture); it != std::sregex_iterator(); ++it) {
            const std::string file = (*it)[1];
            ++named;
            EXPECT_EQ(file.rfind("Data/", 0), 0u) << file << " is not opened from the working directory's Data/";
            EXPECT_TRUE(fs::is_regular_file(kData.parent_path() / file)) << file;
        }
        EXPECT_GE(named, 1);
    }
    std::uintmax_t total = 0;
    for (const auto& entry : fs::directory_iterator(kData))
        total += entry.file_size();
    EXPECT_LT(total, 1024u * 1024u) << "Data/ should stay small";
}

std::map<std::string, std::vector<unsigned char>> folderContents(const fs::path& dir)
{
    std::map<std::string, std::vector<unsigned char>> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = readBytes(entry.path());
    return files;
}

TEST(Generator, RebuildsTheCommittedDataByteForByte)
{
    const fs::path scratch = fs::temp_directory_path() / ("korvane-artgen-" + std::to_string(getpid()));
    std::map<std::string, std::vector<unsigned char>> runs[2];
    for (int i = 0; i < 2; ++i) {
        const fs::path out = scratch / std::to_string(i);
        fs::create_directories(out);
        const std::string command = std::string("'") + KORVANE_ARTGEN + "' '" + out.string() + "' > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        runs[i] = folderContents(out);
    }
    fs::remove_all(scratch);

    EXPECT_EQ(runs[0].size(), 9u);
    const auto committed = folderContents(kData);
    for (const auto& [name, bytes] : runs[0]) {
        EXPECT_TRUE(runs[1].count(name) && runs[1].at(name) == bytes) << name << " differs between two runs";
        EXPECT_TRUE(committed.count(name) && committed.at(name) == bytes) << name << " differs from Data/";
    }
    for (const auto& entry : committed)
        EXPECT_TRUE(runs[0].count(entry.first)) << entry.first << " in Data/ is not made by the generator";
}

TEST(Generator, FailsWhenItCannotWrite)
{
    const fs::path missing = fs::temp_directory_path() / ("korvane-artgen-missing-" + std::to_string(getpid())) / "Data";
    const std::string command = std::string("'") + KORVANE_ARTGEN + "' '" + missing.string() + "' > /dev/null 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_NE(std::system((std::string("'") + KORVANE_ARTGEN + "' > /dev/null 2>&1").c_str()), 0) << "no folder given";
}

} // namespace
