/*
 * Opens the screen file for reading and compares device and inode numbers, not names, to refuse an
 * output that is the same file.
 */
#include "export/screenfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include "export/names.h"
#include "platform/paths.h"

namespace tack {

std::string ShownScreenFile(const ExportOptions& options) {
    return ShownArgumentOr(options.screenFile, "standard input");
}

int OpenScreenFile(const ExportOptions& options, TextReader& reader, std::string& report) {
    bool fromInput = options.screenFile == kStandardStream;
    int error = OpenTextReader(reader, fromInput ? FsPath{} : ArgumentPath(options.screenFile));
    if (error == 0) return 0;
    report +=
        "tackexport: " + ShownScreenFile(options) + ": " + std::string(FailureReason(error)) + "\n";
    return 1;
}

FileIdentity IdentityOf(const TextReader& reader) {
    struct stat status {};
    // Pipes, terminals and a failed fstat give the default identity, whose regular = false makes
    // RefuseOwnInput accept any output.
    if (reader.fd < 0 || fstat(reader.fd, &status) != 0 || !S_ISREG(status.st_mode)) return {};
    return FileIdentity{true, static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

int RefuseOwnInput(const FileIdentity& input, const std::string& outFile, std::string& report) {
    if (!input.regular) return 0;
    struct stat status {};
    // Both calls look at the file itself, stat following symbolic links. An output that does not
    // exist yet makes stat fail and is accepted, so the check belongs before the output is
    // created.
    bool found = outFile == kStandardStream
                     ? fstat(STDOUT_FILENO, &status) == 0
                     : stat(ArgumentPath(outFile).bytes.c_str(), &status) == 0;
    if (!found || status.st_dev != input.device || status.st_ino != input.inode) return 0;
    report += "tackexport: " + ShownArgumentOr(outFile, "standard output") +
              ": is the screen file itself; name another output\n";
    return 1;
}

}  // namespace tack
