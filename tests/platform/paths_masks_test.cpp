// Masks against names that hold the wildcard characters themselves: a "*" or
// "?" in a file name is an ordinary character of the name, and a "*" of the
// mask still matches any run.
#include <gtest/gtest.h>

#include <string>

#include "platform/paths.h"

namespace tack {
namespace {

TEST(MaskMatching, WildcardsInTheNameAreOrdinaryCharacters) {
    struct Case {
        std::string name;
        std::string mask;
        bool matches;
    };
    const Case cases[] = {
        {"*abc", "*", true},          {"*x.TXT", "*.TXT", true}, {"**", "*", true},
        {"a*b", "a*", true},          {"*", "*", true},          {"*b.c", "*c", true},
        {"?x", "*x", true},           {"x*", "x", false},        {"*x.TXT", "*.SCR", false},
        {"*ab.dat", "*AB.DAT", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " against " + c.mask);
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches);
    }
}

}  // namespace
}  // namespace tack
