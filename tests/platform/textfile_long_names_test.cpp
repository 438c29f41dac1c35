// Saving files whose names are as long as the file system allows: the new
// file written beside the old one must fit the same limit, and what a killed
// run leaves beside such a file is removed by the next save.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "platform/textfile.h"
#include "support/files.h"
#include "support/scopedtempdir.h"

namespace tack {
namespace {

namespace fs = std::filesystem;

TEST(TextFileLongNames, NamesUpTo255BytesAreSavedAndTheirLeftoversRemoved) {
    const ScopedTempDir scratch("tack-long-names");
    const fs::path& directory = scratch.path;
    ASSERT_FALSE(directory.empty());
    for (std::size_t length : {200, 238, 239, 245, 255}) {
        const std::string name = (directory / std::string(length, 'n')).string();
        SCOPED_TRACE(length);
        // A run killed after creating its new file, before the rename.
        pid_t child = fork();
        if (child == 0) {
            TextWriter writer;
            if (CreateTextWriter(writer, name) != 0) _exit(1);
            WriteTextLine(writer, "half");
            _exit(0);  // no destructor, no commit: as after SIGKILL
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "create failed";

        TextWriter writer;
        ASSERT_EQ(CreateTextWriter(writer, name), 0);
        ASSERT_EQ(WriteTextLine(writer, "whole"), 0);
        ASSERT_EQ(CommitTextWriter(writer), 0);
        EXPECT_EQ(ReadFile(name), "whole\r\n");
        EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1);
        fs::remove(name);
    }
}

}  // namespace
}  // namespace tack
