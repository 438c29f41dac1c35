// Many callers at once, each paging through a long bulletin of its own: as
// doors over socket pairs (the default), or through any command that
// connects one caller, such as ssh (bench/ssh_load.sh). Each caller answers
// every "PAUSE" with a space. Every line of a caller's bulletin carries the
// caller's tag ("#0017#"), and the bulletins differ in nothing else.
// Reported: whether every caller saw the same screens (its own tag taken
// out) to the end and none saw another caller's line, the viewers'
// proportional set size (their shared program text counted once among all
// of them), their CPU per page, and the CPU they use while every caller sits
// at a pause (the goal is none), both read from the scheduler's statistics.
//
//   door_load_bench [CALLERS [PAGES]] [-- COMMAND ARGUMENT...]
//
// With a command, "{}" in its arguments is replaced by the caller's bulletin
// path, and the command's standard input and output are the caller's keys
// and screen. TACK_LOAD_DIRECTORY names the folder for the bulletins where
// the command needs to know it; otherwise a fresh one is made.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTagSize = 6;  // "#0017#"
// What a telnet client answers the door's request for its window size: 80 x 25.
constexpr char kWindowSizeAnswer[] = "\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0";

std::string Tag(int caller) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "#%04d#", caller);
    return tag;
}

struct Caller {
    pid_t pid = -1;
    int socket = -1;
    std::string tag;  // its own
    std::string bulletin;
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a of everything shown, its tag as #XXXX#
    std::string window;     // bytes not yet hashed: they may be the start of a tag
    std::string tail;       // the last bytes, for "PAUSE" across reads
    int pauses = 0;         // "PAUSE" seen
    int answered = 0;       // spaces sent
    long foreignLines = 0;  // another caller's tags seen
    int status = 0;
};

void Hash(Caller& caller, char byte) {
    caller.hash = (caller.hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
}

bool IsTagAt(const std::string& bytes, std::size_t at) {
    if (bytes[at] != '#' || bytes[at + kTagSize - 1] != '#') return false;
    for (std::size_t digit = 1; digit < kTagSize - 1; ++digit) {
        if (!std::isdigit(static_cast<unsigned char>(bytes[at + digit]))) return false;
    }
    return true;
}

// Hashes what came, each tag seen counted as the caller's own or another's.
// The last bytes wait for the next read unless the screen has ended.
void TakeTags(Caller& caller, bool ended) {
    std::string& window = caller.window;
    const std::size_t complete =
        ended ? window.size() : (window.size() >= kTagSize ? window.size() - kTagSize + 1 : 0);
    std::size_t at = 0;
    while (at < complete) {
        if (at + kTagSize <= window.size() && IsTagAt(window, at)) {
            if (window.compare(at, kTagSize, caller.tag) != 0) ++caller.foreignLines;
            for (char byte : std::string("#XXXX#")) Hash(caller, byte);
            at += kTagSize;
            continue;
        }
        Hash(caller, window[at++]);
    }
    window.erase(0, at);
}

void Take(Caller& caller, const char* bytes, std::size_t count) {
    caller.window.append(bytes, count);
    TakeTags(caller, false);
    std::string seen = caller.tail + std::string(bytes, count);
    for (std::size_t at = seen.find("PAUSE"); at != std::string::npos;
         at = seen.find("PAUSE", at + 5)) {
        if (at + 5 > caller.tail.size()) ++caller.pauses;
    }
    caller.tail = seen.size() > 4 ? seen.substr(seen.size() - 4) : seen;
}

// Reads what the callers' screens received for up to the given time.
void Read(std::vector<Caller>& callers, int milliseconds) {
    std::vector<pollfd> waits;
    std::vector<Caller*> owners;
    for (Caller& caller : callers) {
        if (caller.socket < 0) continue;
        waits.push_back({caller.socket, POLLIN, 0});
        owners.push_back(&caller);
    }
    if (waits.empty() || poll(waits.data(), waits.size(), milliseconds) <= 0) return;
    char buffer[65536];
    for (std::size_t i = 0; i < waits.size(); ++i) {
        if (waits[i].revents == 0) continue;
        ssize_t count = read(waits[i].fd, buffer, sizeof buffer);
        if (count > 0) {
            Take(*owners[i], buffer, static_cast<std::size_t>(count));
        } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
            TakeTags(*owners[i], true);
            close(owners[i]->socket);
            owners[i]->socket = -1;
        }
    }
}

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The viewers showing the bulletins in the directory: every tackvue whose
// command line names it.
std::vector<pid_t> Viewers(const std::string& directory) {
    std::vector<pid_t> viewers;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line = ReadAll(entry.path() / "cmdline");
        std::string program = line.substr(0, line.find('\0'));
        if (fs::path(program).filename() == "tackvue" &&
            line.find(directory) != std::string::npos) {
            viewers.push_back(std::stoi(name));
        }
    }
    return viewers;
}

// Nanoseconds the processes have run on a processor, from the scheduler's
// statistics (exact, not in clock ticks).
double CpuNanoseconds(const std::vector<pid_t>& processes) {
    double nanoseconds = 0;
    for (pid_t pid : processes) {
        std::string text = ReadAll("/proc/" + std::to_string(pid) + "/schedstat");
        if (!text.empty()) nanoseconds += std::strtod(text.c_str(), nullptr);
    }
    return nanoseconds;
}

// The memory of the processes in KB, summed: each field of smaps_rollup named.
std::map<std::string, long> Memory(const std::vector<pid_t>& processes) {
    std::map<std::string, long> sums;
    for (pid_t pid : processes) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(rollup, line)) {
            std::size_t colon = line.find(':');
            if (colon == std::string::npos || line.find("kB") == std::string::npos) continue;
            sums[line.substr(0, colon)] += std::atol(line.c_str() + colon + 1);
        }
    }
    return sums;
}

// Reads until every caller has shown this many pauses, answering the earlier ones.
bool PageUntil(std::vector<Caller>& callers, int pauses, bool answer) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    for (;;) {
        bool all = true;
        for (Caller& caller : callers) {
            while (answer && caller.answered < caller.pauses && caller.answered < pauses - 1 &&
                   caller.socket >= 0) {
                if (write(caller.socket, " ", 1) == 1) ++caller.answered;
            }
            if (caller.pauses < pauses) {
                if (caller.socket < 0) return false;  // ended before it got there
                all = false;
            }
        }
        if (all) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        Read(callers, 100);
    }
}

// Room for a socket per caller and the descriptors around them.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int callerCount = 200;
    int pages = 400;
    std::vector<std::string> command;
    int at = 1;
    if (at < argc && std::strcmp(argv[at], "--") != 0) callerCount = std::atoi(argv[at++]);
    if (at < argc && std::strcmp(argv[at], "--") != 0) pages = std::atoi(argv[at++]);
    if (at < argc && std::strcmp(argv[at], "--") == 0) {
        for (++at; at < argc; ++at) command.emplace_back(argv[at]);
    }
    if (callerCount < 1 || callerCount > 9999 || pages < 2) {
        std::fprintf(stderr, "usage: door_load_bench [CALLERS (1-9999) [PAGES]] [-- COMMAND...]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();
    char pattern[] = "/tmp/tack-door-load-XXXXXX";
    const char* given = std::getenv("TACK_LOAD_DIRECTORY");
    fs::path directory = given != nullptr ? fs::path(given) : fs::path(mkdtemp(pattern));
    std::vector<Caller> callers(static_cast<std::size_t>(callerCount));
    for (int number = 0; number < callerCount; ++number) {
        Caller& caller = callers[static_cast<std::size_t>(number)];
        caller.tag = Tag(number);
        char name[32];
        std::snprintf(name, sizeof name, "NEWS%04d.SCR", number);
        caller.bulletin = (directory / name).string();
        std::ofstream out(caller.bulletin, std::ios::binary);
        out << "@CLS@\r\n";
        for (int line = 1; line <= pages * 24; ++line) {
            out << "@0"
                << "9ABCDEF"[line % 7] << "@Line " << line << " of " << caller.tag
                << " news \xb0\xb1\xb2 \xc9\xcd\xbb \xff and more text to fill a row\r\n";
        }
    }
    {
        std::ofstream out(directory / "DOOR32.SYS", std::ios::binary);
        out << "2\r\n63\r\n38400\r\nLoad Board\r\n1\r\nCaller\r\ncaller\r\n30\r\n600\r\n1\r\n1\r\n";
    }
    const fs::path boardLog = directory / "doors.log";
    fs::remove(boardLog);

    auto started = std::chrono::steady_clock::now();
    for (Caller& caller : callers) {
        std::vector<std::string> arguments = command;
        if (arguments.empty()) {
            arguments = {std::string(TACK_BIN_DIR) + "/tackvue", "--door=DOOR32.SYS", "{}"};
        }
        for (std::string& argument : arguments) {
            if (argument == "{}") argument = caller.bulletin;
        }
        std::vector<char*> argumentPointers;
        for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
        argumentPointers.push_back(nullptr);
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            std::perror("socketpair");
            return 1;
        }
        caller.pid = fork();
        if (caller.pid == 0) {
            if (chdir(directory.c_str()) != 0) _exit(126);
            int null = open("/dev/null", O_RDWR);
            if (command.empty()) {
                // The handle stays open in the door, also when it already is 63;
                // each door's line for the board goes to the log.
                if (ends[1] == 63) {
                    fcntl(63, F_SETFD, 0);
                } else {
                    dup2(ends[1], 63);
                }
                int log = open(boardLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
                dup2(null, 0);
                dup2(null, 1);
                dup2(log, 2);
            } else {
                dup2(ends[1], 0);
                dup2(ends[1], 1);
                dup2(null, 2);
            }
            execv(argumentPointers[0], argumentPointers.data());
            _exit(127);
        }
        close(ends[1]);
        caller.socket = ends[0];
        // A door asks for the window size first; the answer waits for it.
        if (command.empty()) {
            ssize_t sent = write(caller.socket, kWindowSizeAnswer, sizeof kWindowSizeAnswer - 1);
            (void)sent;
        }
        fcntl(caller.socket, F_SETFL, O_NONBLOCK);
    }

    // Every caller at the first pause; then two seconds of sitting there.
    bool paged = PageUntil(callers, 1, false);
    std::vector<pid_t> viewers = Viewers(directory.string());
    double cpuAtPause = CpuNanoseconds(viewers);
    for (int tenth = 0; tenth < 20; ++tenth) Read(callers, 100);
    double cpuAfterSitting = CpuNanoseconds(viewers);
    // Every page but the last answered; at the last pause the viewers are
    // still there to be measured.
    paged = paged && PageUntil(callers, pages, true);
    const std::map<std::string, long> memory = Memory(viewers);
    double cpuAtLastPause = CpuNanoseconds(viewers);
    for (Caller& caller : callers) {
        if (caller.socket >= 0 && write(caller.socket, " ", 1) == 1) ++caller.answered;
    }
    for (;;) {
        bool open = false;
        for (const Caller& caller : callers) open = open || caller.socket >= 0;
        if (!open) break;
        Read(callers, 1000);
    }
    int failed = 0;
    long foreignLines = 0;
    double childSeconds = 0;  // the callers' own CPU, from wait4
    for (Caller& caller : callers) {
        rusage usage{};
        wait4(caller.pid, &caller.status, 0, &usage);
        childSeconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        foreignLines += caller.foreignLines;
        if (!WIFEXITED(caller.status) || WEXITSTATUS(caller.status) != 0 ||
            caller.pauses != pages || caller.hash != callers.front().hash ||
            caller.foreignLines != 0) {
            ++failed;
        }
    }
    int boardLines = 0;
    int shownToTheEnd = 0;
    if (command.empty()) {
        std::ifstream log(boardLog);
        std::string line;
        while (std::getline(log, line)) {
            ++boardLines;
            if (line == "tackvue: door ended: the whole bulletin was shown") ++shownToTheEnd;
        }
        if (shownToTheEnd != callerCount || boardLines != callerCount) paged = false;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double viewerCount = viewers.empty() ? 1.0 : static_cast<double>(viewers.size());
    auto field = [&](const char* name) {
        auto found = memory.find(name);
        return found == memory.end() ? 0L : found->second;
    };
    std::printf("callers %d, pages %d each, %s\n", callerCount, pages,
                command.empty() ? "doors over socket pairs" : command.front().c_str());
    std::printf(
        "screens: %s (%d of %d callers differ, fail, stop short or saw another's line;"
        " another caller's line seen %ld times)\n",
        paged && failed == 0 ? "all the same to the end, each its own bulletin" : "NOT ALL RIGHT",
        failed, callerCount, foreignLines);
    if (command.empty()) {
        std::printf("board's log: %d lines, %d saying the whole bulletin was shown\n", boardLines,
                    shownToTheEnd);
    }
    std::printf("viewers found: %zu\n", viewers.size());
    std::printf("wall time: %.2f s\n", wall);
    std::printf("memory per viewer at the last pause: PSS %.0f KB (private %.0f KB, RSS %.0f KB)\n",
                static_cast<double>(field("Pss")) / viewerCount,
                static_cast<double>(field("Private_Clean") + field("Private_Dirty")) / viewerCount,
                static_cast<double>(field("Rss")) / viewerCount);
    const double pagingMicroseconds =
        (cpuAtLastPause - cpuAfterSitting) / 1e3 / (callerCount * (pages - 1.0));
    if (command.empty()) {
        // The doors are the callers: their whole CPU, start and end included.
        std::printf(
            "CPU per page shown: %.1f us (whole runs, wait4), %.1f us (paging, schedstat)\n",
            childSeconds * 1e6 / (callerCount * static_cast<double>(pages)), pagingMicroseconds);
    } else {
        std::printf("CPU per page shown: %.1f us (paging, schedstat)\n", pagingMicroseconds);
    }
    std::printf("CPU of all viewers while they sat 2 s at a pause: %.0f us (schedstat)\n",
                (cpuAfterSitting - cpuAtPause) / 1e3);
    if (given == nullptr) fs::remove_all(directory);
    return paged && failed == 0 ? 0 : 1;
}
