/*
 * Pins the wording and the screen placement of a runtime error report: code and place are
 * formatted as text, then written to a console whose rows and cursor are read back.
 */
#include "platform/failure.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"

namespace tack {
namespace {

TEST(RuntimeError, TextHasThreeDigitsAndHexPlace) {
    EXPECT_EQ(RuntimeErrorText({kErrorDiskWrite, {0x0002, 0x01A4}}),
              "Runtime error 101 at 0002:01A4.");
    EXPECT_EQ(RuntimeErrorText({kErrorFileNotFound, {0x0001, 0x0010}}),
              "Runtime error 002 at 0001:0010.");
}

TEST(RuntimeError, ReportStandsOnALineOfItsOwn) {
    struct Case {
        std::string before;  // written on row 1 ahead of the report
        int reportRow;
    };
    // With "Saving" on row 1 the report moves down to row 2; on an untouched console it stays on
    // row 1, with no blank row above it.
    for (const Case& test : {Case{"", 1}, Case{"Saving", 2}}) {
        SCOPED_TRACE(test.before);
        Console console;
        Write(console, test.before);
        EXPECT_EQ(ReportRuntimeError(console, Failure{kErrorAccessDenied, kPlaceSettingsCreate}),
                  kErrorAccessDenied);
        EXPECT_EQ(RowText(console, test.reportRow).substr(0, 31),
                  "Runtime error 005 at 0002:0120.");
        EXPECT_EQ(CursorRow(console), test.reportRow + 1);
        EXPECT_EQ(CursorColumn(console), 1);
    }
}

}  // namespace
}  // namespace tack
