// The reader's arrays grow through reserveAdvised(): whether it moves what
// they hold into a buffer of its own (large) or lets the vector grow in
// place (small), the elements come through in order and the room is there.
#include "huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

TEST(ReserveAdvised, GrowingKeepsEveryElementAtEverySize)
{
    // Below and past the size from which the room is made present at once.
    for (size_t held : {size_t(0), size_t(10), compat::memory::kPopulateFrom / 4 + 1, size_t(1) << 20}) {
        std::vector<uint32_t> v(held);
        std::iota(v.begin(), v.end(), 7u);
        compat::memory::reserveAdvised(v, held * 3 + 5);
        ASSERT_EQ(v.size(), held);
        EXPECT_GE(v.capacity(), held * 3 + 5);
        for (size_t i = 0; i < held; ++i)
            ASSERT_EQ(v[i], uint32_t(i + 7)) << "held " << held << ", element " << i;
        // Asking for less than the room there is changes nothing.
        const uint32_t* before = v.data();
        compat::memory::reserveAdvised(v, held);
        EXPECT_EQ(v.data(), before);
    }
}

}  // namespace
