// A game started as run starts it, from a scratch folder holding a copy of
// Data/, with frame capture on; shut down and cleaned up as run ends.
#pragma once

#include <filesystem>
#include <memory>

#include "game/Game.h"

class ScratchGame {
public:
    // tag names the scratch folder, so parallel test programs keep apart.
    explicit ScratchGame(const char* tag);
    ~ScratchGame();
    ScratchGame(const ScratchGame&) = delete;
    ScratchGame& operator=(const ScratchGame&) = delete;

    Game& game() { return *game_; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::unique_ptr<Game> game_;
};
