// Helpers of the fault cases: a scratch directory, a program run with its
// peak memory, deterministic random bytes, plain settings files and small
// file systems that fill up.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/scopedtempdir.h"
#include "support/text.h"

namespace tack::fault {

namespace fs = std::filesystem;

// The programs are built as this test is: under AddressSanitizer their memory
// is the sanitizer's (shadow and quarantine), so memory bounds cannot be
// judged, and huge inputs are made smaller to keep the run short.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedPrograms = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedPrograms = true;
#else
inline constexpr bool kSanitizedPrograms = false;
#endif
#else
inline constexpr bool kSanitizedPrograms = false;
#endif

inline std::string Program(const std::string& name) {
    return std::string(TACK_BIN_DIR) + "/" + name;
}

// A ScopedTempDir that may have small file systems mounted below it, each
// unmounted before the folder goes.
struct ScratchDirectory : ScopedTempDir {
    std::vector<fs::path> mounts;
    ScratchDirectory() : ScopedTempDir("tack-fault") {}
    ~ScratchDirectory() {
        for (const fs::path& mount : mounts) umount2(mount.c_str(), MNT_DETACH);
    }
    fs::path operator/(const std::string& name) const { return path / name; }
    // Mounts a tmpfs of the given size on a new directory; false when not permitted.
    bool MountSmallDisk(const fs::path& where, const std::string& size, std::string& why) {
        fs::create_directories(where);
        if (mount("tmpfs", where.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
            why = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
            return false;
        }
        mounts.push_back(where);
        return true;
    }
};

// The same bytes on every run, so that a failure can be reproduced.
inline std::string RandomBytes(std::uint64_t seed, std::size_t size) {
    std::mt19937_64 generator(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        std::uint64_t value = generator();
        std::memcpy(bytes.data() + i, &value, std::min<std::size_t>(8, size - i));
    }
    return bytes;
}

// A settings file of these data lines, after two comment lines.
inline std::string Settings(const std::vector<std::string>& dataLines) {
    return "; settings of a fault case\r\n;\r\n" + CrLfLines(dataLines);
}

// Double border, no colours, left alignment, no title or footer: the screen
// file is "@CLS@", the top line, one line per text line, the bottom line.
inline std::string PlainSettings(const std::string& input, const std::string& output) {
    return Settings({"/BD", "/N", "A", "/N", "A", input, output, "/L", " ", " ", "N"});
}

// Writes count copies of block to path without holding them in memory.
inline void WriteRepeated(const fs::path& path, const std::string& block, std::size_t count) {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < count; ++i) out.write(block.data(), block.size());
}

struct RunResult {
    int exitCode = -1;  // -1 when ended by a signal
    int signal = 0;
    long peakKilobytes = 0;  // the child's maximum resident set
    std::string out;
    std::string err;
};

struct RunOptions {
    std::vector<std::string> arguments;
    fs::path directory;
    std::string input;           // written into standard input (a pipe), which then closes
    bool inputFromNull = false;  // standard input is /dev/null instead
};

// Runs a program to its end without a terminal: keys from a pipe, standard
// output and error collected in files, the peak memory taken from wait4.
inline RunResult RunProgram(const std::string& program, const RunOptions& options) {
    static int serial = 0;
    std::string stem =
        "/tmp/tack-fault-run-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    std::string outPath = stem + ".out";
    std::string errPath = stem + ".err";
    int keys[2];
    if (pipe(keys) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        close(keys[1]);
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
        int in = options.inputFromNull ? open("/dev/null", O_RDONLY) : keys[0];
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        signal(SIGPIPE, SIG_DFL);
        std::vector<std::string> copies = options.arguments;
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(keys[0]);
    signal(SIGPIPE, SIG_IGN);
    // The program may end before it has read every key.
    std::size_t written = 0;
    while (written < options.input.size()) {
        ssize_t count =
            write(keys[1], options.input.data() + written, options.input.size() - written);
        if (count <= 0) break;
        written += static_cast<std::size_t>(count);
    }
    close(keys[1]);
    RunResult result;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    result.peakKilobytes = usage.ru_maxrss;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return result;
}

// Starts a program in directory with no terminal, standard input, output and
// error on /dev/null, and returns at once; the caller waits for it. With
// defaultSignals every signal is at its default and none blocked, as a login
// shell would start it.
inline pid_t Launch(const std::string& program, const std::vector<std::string>& arguments,
                    const fs::path& directory, bool defaultSignals = false) {
    pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (defaultSignals) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int number = 1; number < NSIG; ++number) signal(number, SIG_DFL);
        }
        std::vector<std::string> copies = arguments;
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

}  // namespace tack::fault
