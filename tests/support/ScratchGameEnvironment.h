// One ScratchGame for a whole test program, as a GoogleTest environment:
// started before the first test, shut down after the last.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "ScratchGame.h"

class ScratchGameEnvironment : public ::testing::Environment {
public:
    explicit ScratchGameEnvironment(const char* tag) : tag_(tag) {}

    static Game* game;
    static std::filesystem::path folder;

    void SetUp() override
    {
        scratch_ = std::make_unique<ScratchGame>(tag_);
        game = &scratch_->game();
        folder = scratch_->folder();
    }

    void TearDown() override
    {
        game = nullptr;
        scratch_.reset();
    }

private:
    const char* tag_;
    std::unique_ptr<ScratchGame> scratch_;
};

inline Game* ScratchGameEnvironment::game = nullptr;
inline std::filesystem::path ScratchGameEnvironment::folder;
