/*
 * Answers --help and --version on standard output, and tells by its result whether it did, so the
 * calling program can stop there.
 */
#include "shared/version.h"

#include <cstdio>

namespace tack {

std::string VersionText(std::string_view program) {
    std::string text(program);
    text += " (tack) " TACK_VERSION
            "\n"
            "Copyright (C) 2026 The tack developers.\n"
            "License MIT: <https://opensource.org/licenses/MIT>.\n";
    return text;
}

bool ShowHelpOrVersion(int argc, char** argv, std::string_view program, const char* usage) {
    // A lone option counts: "--help FILE" makes argc 3, so nothing is printed.
    if (argc != 2) return false;
    const std::string_view only = argv[1];
    if (only == "--help") {
        std::fputs(usage, stdout);
        return true;
    }
    if (only == "--version") {
        std::fputs(VersionText(program).c_str(), stdout);
        return true;
    }
    return false;
}

}  // namespace tack
