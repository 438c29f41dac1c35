// Every program's --version, in the form of the GNU tools: the version is the
// one the build was made from, and the console never starts.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace tack::e2e {
namespace {

TEST(EveryProgram, PrintsItsVersionTheCopyrightAndTheLicence) {
    for (const std::string program : {"tackgen", "tackvue", "tackmake", "tackedit", "tackexport"}) {
        SCOPED_TRACE(program);
        LaunchOptions options = Program(std::string(TACK_BIN_DIR) + "/" + program, {"--version"});
        options.outputPipe = true;
        Session session;
        ASSERT_TRUE(Start(session, options)) << session.error;
        ExitStatus status = WaitForExit(session);
        ASSERT_TRUE(status.ended);
        EXPECT_EQ(status.code, 0);
        std::string expected = program + " (tack) " + TACK_VERSION + "\n";
        expected += "Copyright (C) 2026 The tack developers.\n";
        expected += "License MIT: <https://opensource.org/licenses/MIT>.\n";
        EXPECT_EQ(session.pipedOutput, expected);
        EXPECT_EQ(session.received, "");
    }
}

}  // namespace
}  // namespace tack::e2e
