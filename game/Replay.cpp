// Recording a run and playing one back. A run is its seed and, pass by
// pass, what the controls took from the keyboard; everything else follows
// from the rules, so a recording holds that, with digests of the state once
// a second for the playback to check itself against.
#include "game/Game.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#ifndef KORVANE_BUILD_NAME
#define KORVANE_BUILD_NAME "unnamed build"
#endif

const char* const kReplayDataFiles[6] = {"Data/ship.x",   "Data/enemy1.x", "Data/bullet.x",
                                         "Data/intro.jpg", "Data/back.jpg", "Data/lives.jpg"};

namespace {

const std::size_t kPathLimit = 1024;

// The keys the controls look at, with their bit in a recorded pass.
const struct {
    int code;
    std::uint8_t bit;
} kRecordedKeys[] = {
    {DIK_ESCAPE, replay::kEscape}, {DIK_RETURN, replay::kReturn}, {DIK_SPACE, replay::kSpace},
    {DIK_UP, replay::kUp},         {DIK_LEFT, replay::kLeft},     {DIK_RIGHT, replay::kRight},
    {DIK_DOWN, replay::kDown},
};

std::uint8_t packKeys(bool read, const BYTE* keys)
{
    if (!read)
        return 0;
    std::uint8_t packed = replay::kReadOk;
    for (const auto& key : kRecordedKeys)
        if (keys[key.code] & 0x80)
            packed |= key.bit;
    return packed;
}

bool unpackKeys(std::uint8_t packed, BYTE* keys)
{
    if (!(packed & replay::kReadOk))
        return false;
    for (const auto& key : kRecordedKeys)
        keys[key.code] = (packed & key.bit) ? 0x80 : 0x00;
    return true;
}

// FNV-1a, 32 bits, over the state's values as the file stores numbers.
struct Digest {
    std::uint32_t hash = 0x811C9DC5u;
    void add(std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i) {
            hash ^= (value >> (8 * i)) & 0xFFu;
            hash *= 0x01000193u;
        }
    }
    void add(float value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        add(bits);
    }
    void add(const Vector3& v)
    {
        add(v.x);
        add(v.y);
        add(v.z);
    }
    void add(const BoundingSphere& sphere)
    {
        add(sphere.centre);
        add(sphere.radius);
    }
};

std::uint32_t digestShots(const std::list<Shot>& shots)
{
    Digest digest;
    digest.add(static_cast<std::uint32_t>(shots.size()));
    for (const Shot& shot : shots) {
        digest.add(shot.position);
        digest.add(shot.sphere);
    }
    return digest.hash;
}

replay::StateDigest digestState(const Game& game)
{
    replay::StateDigest parts{};
    Digest status;
    status.add(static_cast<std::uint32_t>(game.state));
    status.add(static_cast<std::uint32_t>(game.score));
    status.add(static_cast<std::uint32_t>(game.player.health));
    status.add(static_cast<std::uint32_t>(game.player.lives));
    status.add(static_cast<std::uint32_t>(game.player.destroyed));
    status.add(static_cast<std::uint32_t>(game.gameOverCountdown));
    status.add(static_cast<std::uint32_t>(game.fireCooldown));
    parts[replay::kStatus] = status.hash;

    Digest player;
    player.add(game.player.position);
    player.add(game.player.sphere);
    parts[replay::kPlayer] = player.hash;

    Digest enemies;
    enemies.add(static_cast<std::uint32_t>(game.enemies.size()));
    for (const Fighter& enemy : game.enemies) {
        enemies.add(enemy.position);
        enemies.add(enemy.sphere);
        enemies.add(static_cast<std::uint32_t>(enemy.health));
        enemies.add(static_cast<std::uint32_t>(enemy.lives));
        enemies.add(static_cast<std::uint32_t>(enemy.destroyed));
    }
    parts[replay::kEnemies] = enemies.hash;
    parts[replay::kPlayerShots] = digestShots(game.playerShots);
    parts[replay::kEnemyShots] = digestShots(game.enemyShots);
    return parts;
}

// The setting's value, or empty; a value too long for a path is reported
// and taken as unset.
std::string setting(const char* name)
{
    char value[kPathLimit];
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0)
        return {};
    if (length >= sizeof value) {
        const std::string line = std::string(name) + " is longer than any path this game opens; it is ignored\n";
        OutputDebugStringA(line.c_str());
        return {};
    }
    return std::string(value, length);
}

void say(const std::string& line)
{
    OutputDebugStringA((line + "\n").c_str());
}

std::string seconds(std::uint64_t pass)
{
    return std::to_string((pass + replay::kPassesPerPiece - 1) / replay::kPassesPerPiece);
}

}  // namespace

bool readWholeFile(const char* path, std::uint64_t limit, std::vector<std::uint8_t>& out, std::string& error)
{
    out.clear();
    // The kind of file first: opening a FIFO to read waits for a writer.
    struct stat info;
    if (stat(path, &info) != 0) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = "is a directory";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return false;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    // Read to the end, not to the size given above: the file may have
    // changed since, and no size is trusted past the limit.
    std::uint8_t block[16384];
    std::size_t got;
    bool ok = true;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        if (out.size() + got > limit) {
            error = "file too large (more than " + std::to_string(limit) + " bytes)";
            ok = false;
            break;
        }
        out.insert(out.end(), block, block + got);
    }
    if (ok && std::ferror(file)) {
        error = std::string("cannot read: ") + std::strerror(errno);
        ok = false;
    }
    std::fclose(file);
    if (!ok)
        out.clear();
    return ok;
}

// In place of seeding with the clock: the recording to play gives the seed,
// and a run to record writes its header.
void Game::startReplay()
{
    unsigned seed = static_cast<unsigned>(std::time(nullptr));
    const std::string playPath = setting(kReplaySetting);
    const std::string recordPath = setting(kRecordSetting);
    if (playPath.empty() && recordPath.empty()) {
        std::srand(seed);
        return;
    }

    replay::Header header;
    header.build = KORVANE_BUILD_NAME;
    for (const char* name : kReplayDataFiles) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!readWholeFile(name, replay::kMaxFileBytes * 8, bytes, error)) {
            const std::string message = "Cannot digest " + std::string(name) + " for the replay: " + error;
            if (!playPath.empty())
                fatalError(message.c_str());
            say(message + "; the run is not recorded");
            std::srand(seed);
            return;
        }
        header.data.push_back({name, static_cast<std::uint32_t>(bytes.size()),
                               replay::fileDigest(bytes.data(), bytes.size())});
    }

    if (!playPath.empty()) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        const auto refuse = [&](const std::string& why) {
            fatalError(("Replay " + playPath + ": " + why).c_str());
        };
        if (!readWholeFile(playPath.c_str(), replay::kMaxFileBytes, bytes, error))
            refuse(error);
        if (!replay::read(bytes.data(), bytes.size(), replay.tape, error))
            refuse(error);
        for (const replay::DataFile& ours : header.data) {
            const replay::DataFile* theirs = nullptr;
            for (const replay::DataFile& file : replay.tape.header.data)
                if (file.name == ours.name)
                    theirs = &file;
            if (!theirs)
                refuse("made without " + ours.name);
            if (theirs->size != ours.size || theirs->digest != ours.digest)
                refuse("made with another " + ours.name);
        }
        replay.playing = true;
        replay.playPath = playPath;
        seed = replay.tape.header.seed;
        if (replay.tape.keys.empty())
            g_quitRequested = 1;
    }
    header.seed = seed;
    std::srand(seed);

    if (!recordPath.empty()) {
        struct stat info;
        std::vector<std::uint8_t> bytes;
        replay.writer.header(header, bytes);
        // Creating a FIFO's writer would wait for a reader.
        if (stat(recordPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            say("Recording " + recordPath + ": not a regular file; the run is not recorded");
        } else if (!(replay.out = std::fopen(recordPath.c_str(), "wb"))) {
            say("Recording " + recordPath + ": cannot be written (" + std::strerror(errno) +
                "); the run is not recorded");
        } else {
            replay.recordPath = recordPath;
            if (std::fwrite(bytes.data(), 1, bytes.size(), replay.out) != bytes.size() || std::fflush(replay.out) != 0)
                stopRecording(std::strerror(errno));
        }
    }
    replay.startTicks = counterNow();
}

// The pass's keys: played back from the recording, or read from the
// keyboard and recorded.
bool Game::takeKeys(BYTE* keys)
{
    bool read = false;
    if (replay.playing) {
        const std::uint64_t pass = replay.passes;
        replay.keys = pass < replay.tape.keys.size() ? replay.tape.keys[pass] : 0;
        read = unpackKeys(replay.keys, keys);
    } else {
        read = readKeyboard(keys);
        replay.keys = packKeys(read, keys);
    }
    ++replay.passes;
    if (replay.out)
        replay.pending.push_back(replay.keys);
    return read;
}

void Game::stopRecording(const char* why)
{
    say("Recording " + replay.recordPath + ": cannot be written (" + why + "); the rest of the run is not recorded");
    std::fclose(replay.out);
    replay.out = nullptr;
}

void Game::writePiece(bool end)
{
    std::vector<std::uint8_t> bytes;
    replay.writer.piece(replay.pending.data(), replay.pending.size(), digestState(*this), end, bytes);
    replay.pending.clear();
    if (std::fwrite(bytes.data(), 1, bytes.size(), replay.out) != bytes.size() || std::fflush(replay.out) != 0)
        stopRecording(std::strerror(errno));
}

void Game::checkReplay()
{
    const replay::Recording& tape = replay.tape;
    const std::uint64_t pass = replay.passes;
    while (!replay.outOfStep && replay.nextCheckpoint < tape.checkpoints.size() &&
           tape.checkpoints[replay.nextCheckpoint].pass == pass) {
        const replay::StateDigest ours = digestState(*this);
        const replay::StateDigest& theirs = tape.checkpoints[replay.nextCheckpoint].digest;
        ++replay.nextCheckpoint;
        std::string parts;
        for (std::size_t part = 0; part < replay::kPartCount; ++part)
            if (ours[part] != theirs[part])
                parts += (parts.empty() ? "" : ", ") + std::string(replay::partName(part));
        if (!parts.empty()) {
            replay.outOfStep = true;
            say("Replay " + replay.playPath + ": out of step at second " + seconds(pass) + " (pass " +
                std::to_string(pass) + "): " + parts + " differ");
        }
    }
    // The recorded run did not quit before its last pass; this one did, on
    // a key of its own.
    if (!replay.outOfStep && g_quitRequested && pass < tape.keys.size() && (replay.keys & replay::kEscape)) {
        replay.outOfStep = true;
        say("Replay " + replay.playPath + ": out of step at second " + seconds(pass) + ": the run quit at pass " +
            std::to_string(pass) + " of " + std::to_string(tape.keys.size()));
    }
    if (replay.outOfStep) {
        exitCode = 3;
        g_quitRequested = 1;
    } else if (pass >= tape.keys.size()) {
        g_quitRequested = 1;
    }
}

void Game::endPass()
{
    if (replay.out && replay.pending.size() == replay::kPassesPerPiece)
        writePiece(false);
    if (replay.playing)
        checkReplay();
}

void Game::endReplay()
{
    if (replay.out) {
        writePiece(true);
        if (replay.out)
            std::fclose(replay.out);
        replay.out = nullptr;
    }
    if (!replay.playing)
        return;
    if (replay.passes == 0)
        checkReplay();
    replay.playing = false;
    if (replay.outOfStep)
        return;
    const std::uint64_t total = replay.tape.keys.size();
    std::string line = "Replay " + replay.playPath + ": ";
    if (replay.passes < total) {
        line += "stopped at pass " + std::to_string(replay.passes) + " of " + std::to_string(total) + ", in step so far";
    } else {
        line += std::to_string(total) + " passes, in step";
        if (!pace.paced()) {
            const double elapsed =
                static_cast<double>(counterNow() - replay.startTicks) / static_cast<double>(counterFrequency);
            char rate[64];
            std::snprintf(rate, sizeof rate, ", %.0f passes a second", elapsed > 0.0 ? total / elapsed : 0.0);
            line += rate;
        }
        if (!replay.tape.ended)
            line += "; the recording was cut after second " + seconds(total);
    }
    say(line);
}
