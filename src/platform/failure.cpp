/*
 * Turns errno values into DOS error numbers, and a Failure into the line and exit code the user
 * gets. The number is chosen when an operation fails, by DosErrorFromErrno or, for writes,
 * DosWriteError; ReportRuntimeError later prints it with its place and hands it back.
 */
#include "platform/failure.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/console.h"

namespace tack {

namespace {

// A directory that still exists: a removed one (the working directory of a
// process, say) can still be looked at, but has no links left.
bool IsDirectory(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_nlink > 0;
}

// Works on the text alone: "a/b" gives "a", "b" gives the working directory ".", and "/b" gives
// "/", where cutting at the slash would leave an empty path.
std::string DirectoryOf(std::string_view path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

}  // namespace

int DosErrorFromErrno(int errnoValue, std::string_view fsPath) {
    switch (errnoValue) {
        case ENOENT:
            if (fsPath.empty()) return kErrorFileNotFound;
            // The file system is asked now, after the failure: for "/a/b" the answer is 2 if /a is
            // a directory and 3 if it is missing or cannot be looked at.
            return IsDirectory(DirectoryOf(fsPath)) ? kErrorFileNotFound : kErrorPathNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kErrorPathNotFound;
        case EMFILE:
        case ENFILE:
            return kErrorTooManyFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case EEXIST:
            return kErrorAccessDenied;
        case ENOMEM:
            return kErrorNoMemory;
        case EIO:
            return kErrorDiskRead;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kErrorDiskWrite;
        default:
            return kErrorAccessDenied;
    }
}

// Differs from DosErrorFromErrno for the same errno: EIO is 101 here and 100 there, EROFS 101 here
// and 5 there.
int DosWriteError(int errnoValue) {
    return errnoValue == EACCES || errnoValue == EPERM ? kErrorAccessDenied : kErrorDiskWrite;
}

std::string RuntimeErrorText(const Failure& failure) {
    char text[64];
    // The remainder keeps the number to three digits, padded with zeros: code 5 shows as 005.
    std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", failure.code % 1000,
                  failure.place.segment, failure.place.offset);
    return text;
}

std::string_view FailureReason(int dosError) {
    switch (dosError) {
        case kErrorFileNotFound:
        case kErrorPathNotFound:
            return "No such file or directory";
        case kErrorTooManyFiles:
            return "Too many open files";
        case kErrorAccessDenied:
            return "Permission denied";
        case kErrorDiskRead:
            return "Input/output error";
        case kErrorDiskWrite:
            return "Disk write error, or no space left on the device";
        case kErrorNoMemory:
            return "Cannot allocate memory";
        default:
            return "Error";
    }
}

int ReportRuntimeError(Console& console, const Failure& failure) {
    if (CursorColumn(console) != 1) WriteLine(console);
    if (!failure.message.empty()) {
        WriteGlyphs(console, failure.message);
        // A message that exactly fills its row has already wrapped to column 1, and another line
        // end would leave a blank row before the report.
        if (CursorColumn(console) != 1) WriteLine(console);
    }
    WriteLine(console, RuntimeErrorText(failure));
    return failure.code;
}

}  // namespace tack
