/*
 * Builds the version text and answers a lone --help or --version. Output goes through write
 * itself, not a stdio buffer, so a failure shows at once and can end the program with exit code 1.
 */
#include "platform/version.h"

#include <errno.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace tack {

std::string VersionText(std::string_view program) {
    std::string text(program);
    // Adjacent literals join into one, so TACK_VERSION must be a string literal.
    text += " (tack) " TACK_VERSION
            "\n"
            "Copyright (C) 2026 The tack developers.\n"
            "License MIT: <https://opensource.org/licenses/MIT>.\n";
    return text;
}

void PrintHelpOrVersion(std::string_view program, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t count = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) continue;
        // A count of 0 is treated as a failure too, otherwise the loop could spin without
        // progress. A short write just moves done forward.
        if (count <= 0) {
            const char* reason = count < 0 ? std::strerror(errno) : "nothing written";
            std::string message = std::string(program) + ": write error: " + reason + "\n";
            ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
            (void)ignored;
            std::exit(1);
        }
        done += static_cast<std::size_t>(count);
    }
}

bool ShowHelpOrVersion(int argc, char** argv, std::string_view program, const char* usage) {
    if (argc != 2) return false;
    const std::string_view only = argv[1];
    if (only == "--help") {
        PrintHelpOrVersion(program, usage);
        return true;
    }
    if (only == "--version") {
        PrintHelpOrVersion(program, VersionText(program));
        return true;
    }
    return false;
}

}  // namespace tack
