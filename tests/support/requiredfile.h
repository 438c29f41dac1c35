// A file a test cannot do without (a fixture, or a file the program under
// test must have written), read whole: one that cannot be read fails the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files.h"

namespace tack {

// The file's bytes; "" and a failure of the test when it cannot be read.
inline std::string ReadRequiredFile(const std::filesystem::path& path) {
    std::string bytes;
    EXPECT_TRUE(ReadFile(path, bytes)) << "cannot read " << path.string();
    return bytes;
}

}  // namespace tack
