// How the stand-in's messages print names: control characters and bytes
// that are not UTF-8 escaped, everything else as it is.
#include <gtest/gtest.h>

#include <string>

#include "printable_name.h"

TEST(PrintableName, ControlsAndBytesThatAreNotUtf8AreEscapedTheRestKept)
{
    const struct {
        std::string name, printed;
    } cases[] = {
        {"Data/ship_hull.jpg", "Data/ship_hull.jpg"},
        {"C:\\art\\wood.png", "C:\\art\\wood.png"},  // backslashes as they are
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1b[2J\x1b]2;title\x07", "\\x1b[2J\\x1b]2;title\\x07"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"csi\xc2\x9b" "31m", "csi\\xc2\\x9b31m"},  // C1 control, as UTF-8 writes it
        {"\xc2\xa0", "\xc2\xa0"},                   // the first character past them
        {"latin1 caf\xe9", "latin1 caf\\xe9"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"past U+10FFFF \xf4\x90\x80\x80", "past U+10FFFF \\xf4\\x90\\x80\\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compat::printableName(c.name), c.printed) << c.printed;
}

TEST(PrintableName, LongNamesAreShortenedToTheirStartTheirEndAndTheirLength)
{
    const std::string fits(160, 'a');
    EXPECT_EQ(compat::shortenedName(fits), fits);
    const std::string huge = "Data/" + std::string(10 * 1024 * 1024, 'x') + "/end.png";
    EXPECT_EQ(compat::shortenedName(huge), "Data/" + std::string(59, 'x') + "..." + std::string(56, 'x') +
                                               "/end.png (" + std::to_string(huge.size()) + " bytes)");
    // A cut never falls inside a character: an e acute (2 bytes) across
    // each cut is kept whole on the outer side or dropped.
    const std::string accents = std::string(63, 'a') + "\xc3\xa9" + std::string(200, 'b') + "\xc3\xa9" +
                                std::string(63, 'c');
    const std::string shown = compat::shortenedName(accents);
    EXPECT_EQ(shown, std::string(63, 'a') + "..." + std::string(63, 'c') + " (" + std::to_string(accents.size()) +
                         " bytes)");
    EXPECT_EQ(compat::printableName(shown), shown) << "nothing to escape: no sequence was split";
}
