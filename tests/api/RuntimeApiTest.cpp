// What the C runtime's dice give, on the stand-in and on the platform from
// this one source: the sequences below were read from the platform's own
// runtime, so a build whose rand is another generator fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

struct Sequence {
    unsigned seed;
    std::vector<int> draws;
};

const Sequence kPlatformSequences[] = {
    {1u, {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358}},
    {0u, {38, 7719, 21238, 2437, 8855, 11797, 8365, 32285}},
    {42u, {175, 400, 17869, 30056, 16083, 12879, 8016, 7644}},
    {1736031600u, {22619, 8356, 1326, 13517, 3565, 2954, 29930, 23187}},
    {4294967295u, {35, 29739, 3374, 11141, 31308, 7870, 5253, 2445}},
};

std::vector<int> draw(std::size_t count)
{
    std::vector<int> draws(count);
    for (int& value : draws)
        value = std::rand();
    return draws;
}

}  // namespace

TEST(CRuntimeRand, GivesThePlatformSequenceForEachSeed)
{
    for (const Sequence& sequence : kPlatformSequences) {
        std::srand(sequence.seed);
        EXPECT_EQ(draw(sequence.draws.size()), sequence.draws) << "seed " << sequence.seed;
    }
}

// A thread that never seeds starts where an unseeded program does.
TEST(CRuntimeRand, ANewThreadStartsFromSeedOne)
{
    std::srand(42u);
    std::vector<int> other;
    std::thread([&] { other = draw(3); }).join();
    EXPECT_EQ(other, (std::vector<int>{41, 18467, 6334}));
    EXPECT_EQ(draw(1), std::vector<int>{175}) << "the seeded thread keeps its own place";
}
