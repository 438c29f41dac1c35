#include "shared/version.h"

namespace tack {

std::string VersionText(std::string_view program) {
    std::string text(program);
    text += " (tack) " TACK_VERSION
            "\n"
            "Copyright (C) 2026 The tack developers.\n"
            "License MIT: <https://opensource.org/licenses/MIT>.\n";
    return text;
}

}  // namespace tack
