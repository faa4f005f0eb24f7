// The replay file: a header, then one piece per second of passes, each
// holding what the controls took from the keyboard in each of its passes
// and digests of the game state after its last pass. Plain bytes in and
// out, no files: the game (game/Replay.cpp) writes and reads them, the
// tests and the fuzz target drive them directly. docs/replay-format.md
// gives the layout field by field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace replay {

constexpr char kMagic[8] = {'K', 'V', '3', 'D', 'R', 'P', 'L', 'Y'};
constexpr std::uint16_t kVersion = 1;
// A second of passes at the pace the game's steps were made for.
constexpr std::uint8_t kPassesPerPiece = 60;
constexpr std::size_t kMaxBuildText = 64;
constexpr std::size_t kMaxDataName = 64;
constexpr std::size_t kMaxDataFiles = 16;
// Larger than any run a player makes (about two days of play): a file
// this big is refused before it is read.
constexpr std::uint64_t kMaxFileBytes = 16u << 20;

// One byte a pass: bit 0 says the keyboard was read; the others are the
// keys the controls look at, held or not (all clear when the read failed).
enum KeyBit : std::uint8_t {
    kReadOk = 0x01,
    kEscape = 0x02,
    kReturn = 0x04,
    kSpace = 0x08,
    kUp = 0x10,
    kLeft = 0x20,
    kRight = 0x40,
    kDown = 0x80,
};

// The parts of the game state digested apart, so an out-of-step replay
// can say which differ.
enum Part : std::size_t { kStatus, kPlayer, kEnemies, kPlayerShots, kEnemyShots, kPartCount };
const char* partName(std::size_t part);
using StateDigest = std::array<std::uint32_t, kPartCount>;

struct DataFile {
    std::string name;  // as the game opens it, "Data/ship.x"
    std::uint32_t size = 0;
    std::uint64_t digest = 0;
};

struct Header {
    std::uint32_t seed = 0;
    std::string build;  // which build made it, for people
    std::vector<DataFile> data;
};

// A digest and the pass count after which it was taken.
struct Checkpoint {
    std::uint64_t pass = 0;
    StateDigest digest{};
};

struct Recording {
    Header header;
    std::vector<std::uint8_t> keys;  // one byte per pass
    std::vector<Checkpoint> checkpoints;
    // The run ended in order (its end piece is there); otherwise the file
    // was cut and holds the passes up to its last whole piece.
    bool ended = false;
};

std::uint32_t crc32(std::uint32_t running, const std::uint8_t* bytes, std::size_t size);
// FNV-1a, 64 bits: the Data files' digest.
std::uint64_t fileDigest(const std::uint8_t* bytes, std::size_t size);

// Writes as the run goes: the header once, then a piece at each second
// and the end piece last. Each call's bytes are appended to `out`.
class Writer {
public:
    void header(const Header& header, std::vector<std::uint8_t>& out);
    // A whole second (kPassesPerPiece bytes), or, with `end`, the run's
    // last passes (fewer, or none).
    void piece(const std::uint8_t* keys, std::size_t count, const StateDigest& digest, bool end,
               std::vector<std::uint8_t>& out);

private:
    std::uint32_t m_crc = 0;  // of every byte written so far
};

// The whole file's bytes into `out`, or false and `error` the reason, for
// the game's message: "not a recording", "empty", "damaged: ...", ...
bool read(const std::uint8_t* bytes, std::size_t size, Recording& out, std::string& error);

}  // namespace replay
