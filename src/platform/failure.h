// Failures as every program reports them: a DOS error number, which is also
// the exit code, and the place in the code where it happened, shown as
// "Runtime error 101 at 0002:0128.".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tack {

struct Console;

// DOS error numbers, also the programs' exit codes.
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorTooManyFiles = 4;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorDiskRead = 100;
inline constexpr int kErrorDiskWrite = 101;
inline constexpr int kErrorNoMemory = 203;

// The DOS number for an errno value. For "no such file" the answer depends on
// whether the directory part of fsPath exists (2) or not (3).
int DosErrorFromErrno(int errnoValue, std::string_view fsPath = {});
// The DOS number for the errno of a failed write: access denied (5) when the
// write was not permitted, else disk write error (101), a full disk among them.
int DosWriteError(int errnoValue);

// Where a runtime error happened: the same two numbers for the same place in
// the code on every run, shown as XXXX:XXXX.
struct ErrorPlace {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

// Every place a runtime error is reported from: one segment a module, and no
// two places alike.
inline constexpr ErrorPlace kPlaceNoMemory{0x0001, 0x0010};  // any allocation of any program

inline constexpr ErrorPlace kPlaceSettingsRead{0x0002, 0x0110};
inline constexpr ErrorPlace kPlaceSettingsCreate{0x0002, 0x0120};
inline constexpr ErrorPlace kPlaceSettingsWrite{0x0002, 0x0128};
inline constexpr ErrorPlace kPlaceSettingsCommit{0x0002, 0x0130};

inline constexpr ErrorPlace kPlaceGenTrustSettings{0x0003, 0x0008};  // another's batch, as root
inline constexpr ErrorPlace kPlaceGenOpenInput{0x0003, 0x0010};
inline constexpr ErrorPlace kPlaceGenCreateScreen{0x0003, 0x0018};
inline constexpr ErrorPlace kPlaceGenReadInput{0x0003, 0x0020};
inline constexpr ErrorPlace kPlaceGenWriteOpening{0x0003, 0x0028};
inline constexpr ErrorPlace kPlaceGenWriteBody{0x0003, 0x0030};
inline constexpr ErrorPlace kPlaceGenWriteClosing{0x0003, 0x0038};
inline constexpr ErrorPlace kPlaceGenCommitScreen{0x0003, 0x0040};

inline constexpr ErrorPlace kPlaceViewReadLine{0x0004, 0x0031};

inline constexpr ErrorPlace kPlaceLauncherCreate{0x0006, 0x0110};
inline constexpr ErrorPlace kPlaceLauncherWrite{0x0006, 0x0120};
inline constexpr ErrorPlace kPlaceLauncherCommit{0x0006, 0x0130};

inline constexpr ErrorPlace kPlaceExportRead{0x0008, 0x0011};    // reading the screen file
inline constexpr ErrorPlace kPlaceExportCreate{0x0008, 0x0021};  // creating an output
inline constexpr ErrorPlace kPlaceExportWrite{0x0008, 0x0022};   // writing it
inline constexpr ErrorPlace kPlaceExportCommit{0x0008, 0x0023};  // saving it
inline constexpr ErrorPlace kPlaceExportRemove{0x0008,
                                               0x0024};  // removing a page of an earlier export
inline constexpr ErrorPlace kPlaceExportSpool{0x0008,
                                              0x0025};  // keeping the pages of standard input
inline constexpr ErrorPlace kPlaceExportDraw{0x0008, 0x0031};  // drawing an image

inline constexpr ErrorPlace kPlaceImportRead{0x0009, 0x0011};    // reading the art
inline constexpr ErrorPlace kPlaceImportSpool{0x0009, 0x0012};   // keeping standard input's art
inline constexpr ErrorPlace kPlaceImportCreate{0x0009, 0x0021};  // creating the screen file
inline constexpr ErrorPlace kPlaceImportWrite{0x0009, 0x0022};   // writing it
inline constexpr ErrorPlace kPlaceImportCommit{0x0009, 0x0023};  // saving it
inline constexpr ErrorPlace kPlaceImportReportCreate{0x0009, 0x0031};  // creating the report file
inline constexpr ErrorPlace kPlaceImportReportWrite{0x0009, 0x0032};   // writing the report
inline constexpr ErrorPlace kPlaceImportReportCommit{0x0009, 0x0033};  // saving it

// A failed operation: its DOS error number and place. code 0 means success.
struct Failure {
    int code = 0;
    ErrorPlace place;
    // What the user is told before the report, in code page 437, such as why
    // a save was refused and what to do instead; empty for most failures.
    std::string message = {};
    explicit operator bool() const { return code != 0; }
};

// "Runtime error 101 at 0002:01A4."
std::string RuntimeErrorText(const Failure& failure);

// The reason of a DOS error in words, as the Linux tools' messages give it
// before the runtime error line ("No such file or directory").
std::string_view FailureReason(int dosError);

// The failure's message (its codes shown as glyphs) and the runtime error
// report, each on a line of its own on the console; returns the error code,
// the exit code.
int ReportRuntimeError(Console& console, const Failure& failure);

}  // namespace tack
