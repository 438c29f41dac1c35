#include "platform/terminalcodes.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"

namespace tack {
namespace {

// The renderer chooses its cursor moves by the lengths it counts: they must
// be the lengths of the bytes written, at every place of the screen.
TEST(ControlSequences, CountedLengthsAreTheBytesWritten) {
    char bytes[32];
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            SCOPED_TRACE(std::to_string(row) + ";" + std::to_string(column));
            const char* end = control::PutCursorPosition(bytes, row, column);
            EXPECT_EQ(static_cast<std::size_t>(end - bytes),
                      control::CursorPositionLength(row, column));
        }
    }
    for (int columns = 1; columns < kScreenColumns; ++columns) {
        SCOPED_TRACE(columns);
        EXPECT_EQ(static_cast<std::size_t>(control::PutCursorForward(bytes, columns) - bytes),
                  control::CursorStepLength(columns));
        EXPECT_EQ(static_cast<std::size_t>(control::PutCursorBackward(bytes, columns) - bytes),
                  control::CursorStepLength(columns));
    }
}

}  // namespace
}  // namespace tack
