/*
 * Pins the wrap: 'a' fills column 79, 'b' column 80, and the cursor then stands at column 1, row
 * 4.
 */
#include "shared/console.h"

#include <gtest/gtest.h>

namespace tack {
namespace {

TEST(ConsoleModel, WritingIntoColumn80WrapsToNextRow) {
    Console console;
    MoveCursor(console, 79, 3);
    Write(console, "ab");
    EXPECT_EQ(CellAt(console, 80, 3).character, 'b');
    EXPECT_EQ(CursorColumn(console), 1);
    EXPECT_EQ(CursorRow(console), 4);
}

}  // namespace
}  // namespace tack
