// The screen file an export reads: opened (standard input for "-"), named in
// messages, and told apart from the outputs, so that no export writes over
// its own input.
#pragma once

#include <cstdint>
#include <string>

#include "export/exportoptions.h"
#include "platform/textfile.h"

namespace tack {

// Opens the screen file (standard input for "-"). Returns 0, or 1 with the
// message in report.
int OpenScreenFile(const ExportOptions& options, TextReader& reader, std::string& report);
// The screen file's name as messages show it.
std::string ShownScreenFile(const ExportOptions& options);

// Which file a screen file was opened as, to tell it among the outputs.
struct FileIdentity {
    bool regular = false;  // only a regular file can be overwritten by its export
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};
FileIdentity IdentityOf(const TextReader& reader);
// 0, or 1 with the message in report when the output name (standard output
// for "-") stands for that file: through a link, a hard link or another
// spelling of its name.
int RefuseOwnInput(const FileIdentity& input, const std::string& outFile, std::string& report);

}  // namespace tack
