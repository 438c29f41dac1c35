// Every program's --version, in the form of the GNU tools: the version is the
// one the build was made from, and the console never starts.
#include <gtest/gtest.h>

#include <string>

#include "fault_support.h"
#include "harness.h"

namespace tack::e2e {
namespace {

TEST(EveryProgram, PrintsItsVersionTheCopyrightAndTheLicence) {
    for (const std::string program :
         {"tackgen", "tackvue", "tackmake", "tackedit", "tackexport", "tackimport"}) {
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

// --help and --version that cannot be written say so and fail, as the GNU
// tools do: on a full disk and on a closed standard output.
TEST(EveryProgram, ReportsAHelpOrVersionThatCannotBeWritten) {
    struct Output {
        const char* redirection;
        const char* reason;
    };
    const Output outputs[] = {
        {">/dev/full", "No space left on device"},
        {">&-", "Bad file descriptor"},
    };
    for (const std::string program :
         {"tackgen", "tackvue", "tackmake", "tackedit", "tackexport", "tackimport"}) {
        for (const char* option : {"--help", "--version"}) {
            for (const Output& output : outputs) {
                SCOPED_TRACE(program + " " + option + " " + output.redirection);
                fault::RunOptions run;
                run.arguments = {"-c", std::string("exec \"$0\" \"$1\" ") + output.redirection,
                                 std::string(TACK_BIN_DIR) + "/" + program, option};
                run.inputFromNull = true;
                fault::RunResult result = fault::RunProgram("/bin/sh", run);
                EXPECT_EQ(result.exitCode, 1);
                EXPECT_EQ(result.err, program + ": write error: " + output.reason + "\n");
            }
        }
    }
}

}  // namespace
}  // namespace tack::e2e
