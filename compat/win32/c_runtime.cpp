// The platform C runtime's random numbers, in place of the system library's:
// the game's dice must fall the same on every build, so rand and srand here
// are the platform's linear congruential generator (multiplier 214013,
// increment 2531011, bits 16 to 30 of the state as the result, 0 to 32767).
// Each thread has its own state, seeded with 1 until srand, as there.
#include <cstdlib>

namespace {

thread_local unsigned int t_randState = 1;

}  // namespace

void srand(unsigned int seed) noexcept
{
    t_randState = seed;
}

int rand() noexcept
{
    t_randState = t_randState * 214013u + 2531011u;
    return static_cast<int>((t_randState >> 16) & 0x7FFFu);
}
