// A game started as run starts it, from a scratch folder holding Data/.
#include "ScratchGame.h"

#include <compat_test_hooks.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

ScratchGame::ScratchGame(const char* tag)
{
    setenv("COMPAT_UNATTENDED", "1", 1);
    folder_ = fs::temp_directory_path() / (std::string("korvane-") + tag + "-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::copy(KORVANE_DATA_DIR, folder_ / "Data", fs::copy_options::recursive);
    fs::current_path(folder_);
    game_ = std::make_unique<Game>(GetModuleHandleA(nullptr));
    game_->startUp();
    if (FAILED(compatCaptureFrames(g_device, game_->window)))
        std::fprintf(stderr, "scratch game: frames of the device cannot be kept\n");
}

ScratchGame::~ScratchGame()
{
    game_->shutDown();
    game_.reset();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder_);
}
