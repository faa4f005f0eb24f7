// What the game keeps while it records its run or plays a recording back
// (game/Replay.cpp): the recording read at start-up and how far it has
// been played, the file being written and the passes not yet in it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/ReplayFormat.h"

// The environment variables: the file to record the run into, and the
// recording to play back.
constexpr const char* kRecordSetting = "KORVANE_RECORD";
constexpr const char* kReplaySetting = "KORVANE_REPLAY";

// The six Data files a recording was made with, in the order they load.
extern const char* const kReplayDataFiles[6];

struct ReplaySession {
    // Playing back.
    bool playing = false;
    std::string playPath;
    replay::Recording tape;
    std::size_t nextCheckpoint = 0;
    bool outOfStep = false;
    std::int64_t startTicks = 0;
    // Recording.
    std::FILE* out = nullptr;
    std::string recordPath;
    replay::Writer writer;
    std::vector<std::uint8_t> pending;
    // Both: passes begun, and what the controls took in the latest.
    std::uint64_t passes = 0;
    std::uint8_t keys = 0;
};

// The file's bytes, read as the game's other readers read theirs: a
// regular file only, opened without waiting on a FIFO, at most `limit`
// bytes. Reasons as theirs: "cannot open: ...", "is a directory", ...
bool readWholeFile(const char* path, std::uint64_t limit, std::vector<std::uint8_t>& out, std::string& error);
