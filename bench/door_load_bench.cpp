// Many callers at once, each paging through a long bulletin: as doors over
// socket pairs (the default), or through any command that connects one
// caller, such as ssh (bench/ssh_load.sh). Each caller answers every "PAUSE"
// with a space. Reported: whether every caller saw the same screens to the
// end, the viewers' peak memory, their CPU per page, and the CPU they use
// while every caller sits at a pause (the goal is none).
//
//   door_load_bench [CALLERS [PAGES]] [-- COMMAND ARGUMENT...]
//
// With a command, "{}" in its arguments is replaced by the bulletin's path,
// and the command's standard input and output are the caller's keys and
// screen. TACK_LOAD_DIRECTORY names the folder for the bulletin (NEWS.SCR)
// where the command needs to know it; otherwise a fresh one is made.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Caller {
    pid_t pid = -1;
    int socket = -1;
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a of everything shown
    std::string tail;                               // the last bytes, for "PAUSE" across reads
    int pauses = 0;                                 // "PAUSE" seen
    int answered = 0;                               // spaces sent
    bool ended = false;
    int status = 0;
};

void Take(Caller& caller, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        caller.hash = (caller.hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    }
    std::string window = caller.tail + std::string(bytes, count);
    for (std::size_t at = window.find("PAUSE"); at != std::string::npos;
         at = window.find("PAUSE", at + 5)) {
        if (at + 5 > caller.tail.size()) ++caller.pauses;
    }
    caller.tail = window.size() > 4 ? window.substr(window.size() - 4) : window;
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
            close(owners[i]->socket);
            owners[i]->socket = -1;
        }
    }
}

// The viewers showing this bulletin: every process whose command line names it.
std::vector<pid_t> Viewers(const std::string& bulletin) {
    std::vector<pid_t> viewers;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::string program = line.substr(0, line.find('\0'));
        if (fs::path(program).filename() == "tackvue" && line.find(bulletin) != std::string::npos) {
            viewers.push_back(std::stoi(name));
        }
    }
    return viewers;
}

// CPU seconds (user and system) of the processes, and their largest peak memory in KB.
double CpuSeconds(const std::vector<pid_t>& processes, long* peakKilobytes = nullptr) {
    double seconds = 0;
    for (pid_t pid : processes) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::vector<std::string> fields;
        std::size_t at = close + 2;
        while (at < text.size()) {
            std::size_t end = text.find(' ', at);
            if (end == std::string::npos) end = text.size();
            fields.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        // Fields from the state on: utime is the 12th, stime the 13th.
        if (fields.size() > 12) {
            seconds += (std::stod(fields[11]) + std::stod(fields[12])) /
                       static_cast<double>(sysconf(_SC_CLK_TCK));
        }
        if (peakKilobytes != nullptr) {
            std::ifstream status("/proc/" + std::to_string(pid) + "/status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.rfind("VmHWM:", 0) == 0) {
                    *peakKilobytes = std::max(*peakKilobytes, std::atol(line.c_str() + 6));
                }
            }
        }
    }
    return seconds;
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
    if (callerCount < 1 || pages < 2) {
        std::fprintf(stderr, "usage: door_load_bench [CALLERS [PAGES]] [-- COMMAND...]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/tack-door-load-XXXXXX";
    const char* given = std::getenv("TACK_LOAD_DIRECTORY");
    fs::path directory = given != nullptr ? fs::path(given) : fs::path(mkdtemp(pattern));
    std::string bulletin = (directory / "NEWS.SCR").string();
    {
        std::ofstream out(bulletin, std::ios::binary);
        out << "@CLS@\r\n";
        for (int line = 1; line <= pages * 24; ++line) {
            out << "@0" << "9ABCDEF"[line % 7] << "@Line " << line
                << " of the weekly news \xb0\xb1\xb2 \xc9\xcd\xbb \xff and more text to fill a row\r\n";
        }
    }
    {
        std::ofstream out(directory / "DOOR32.SYS", std::ios::binary);
        out << "2\r\n63\r\n38400\r\nLoad Board\r\n1\r\nCaller\r\ncaller\r\n30\r\n600\r\n1\r\n1\r\n";
    }
    std::vector<std::string> arguments = command;
    if (arguments.empty()) {
        arguments = {std::string(TACK_BIN_DIR) + "/tackvue", "--door=DOOR32.SYS", bulletin};
    }
    for (std::string& argument : arguments) {
        if (argument == "{}") argument = bulletin;
    }
    std::vector<char*> argumentPointers;
    for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
    argumentPointers.push_back(nullptr);

    auto started = std::chrono::steady_clock::now();
    std::vector<Caller> callers(static_cast<std::size_t>(callerCount));
    for (Caller& caller : callers) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            std::perror("socketpair");
            return 1;
        }
        caller.pid = fork();
        if (caller.pid == 0) {
            if (chdir(directory.c_str()) != 0) _exit(126);
            if (command.empty()) {
                // The handle stays open in the door, also when it already is 63.
                if (ends[1] == 63) {
                    fcntl(63, F_SETFD, 0);
                } else {
                    dup2(ends[1], 63);
                }
                int null = open("/dev/null", O_RDWR);
                dup2(null, 0);
                dup2(null, 1);
            } else {
                dup2(ends[1], 0);
                dup2(ends[1], 1);
            }
            execv(argumentPointers[0], argumentPointers.data());
            _exit(127);
        }
        close(ends[1]);
        caller.socket = ends[0];
        fcntl(caller.socket, F_SETFL, O_NONBLOCK);
    }

    // Every caller at the first pause; then two seconds of sitting there.
    bool paged = PageUntil(callers, 1, false);
    std::vector<pid_t> viewers = Viewers(bulletin);
    double cpuAtPause = CpuSeconds(viewers);
    for (int tenth = 0; tenth < 20; ++tenth) Read(callers, 100);
    double cpuAfterSitting = CpuSeconds(viewers);
    // Every page but the last answered; at the last pause the viewers are
    // still there to be measured.
    paged = paged && PageUntil(callers, pages, true);
    long peakKilobytes = 0;
    double cpuAtLastPause = CpuSeconds(viewers, &peakKilobytes);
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
    double childSeconds = 0;  // the callers' own CPU, exactly
    for (Caller& caller : callers) {
        rusage usage{};
        wait4(caller.pid, &caller.status, 0, &usage);
        childSeconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        if (!WIFEXITED(caller.status) || WEXITSTATUS(caller.status) != 0 ||
            caller.pauses != pages || caller.hash != callers.front().hash) {
            ++failed;
        }
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("callers %d, pages %d each, %s\n", callerCount, pages,
                command.empty() ? "doors over socket pairs" : arguments.front().c_str());
    std::printf("screens: %s (%d of %d callers differ, fail or stop short)\n",
                paged && failed == 0 ? "all the same to the end" : "NOT ALL RIGHT", failed,
                callerCount);
    std::printf("viewers found: %zu\n", viewers.size());
    std::printf("wall time: %.2f s\n", wall);
    std::printf("peak memory of a viewer: %ld KB\n", peakKilobytes);
    if (command.empty()) {
        // The doors are the callers: their whole CPU, start and end included.
        std::printf("CPU per page shown: %.1f us (whole runs), %.1f us (paging, in clock ticks)\n",
                    childSeconds * 1e6 / (callerCount * static_cast<double>(pages)),
                    (cpuAtLastPause - cpuAfterSitting) * 1e6 / (callerCount * (pages - 1.0)));
    } else {
        std::printf("CPU per page shown: %.1f us (paging, in clock ticks)\n",
                    (cpuAtLastPause - cpuAfterSitting) * 1e6 / (callerCount * (pages - 1.0)));
    }
    std::printf("CPU of all viewers while they sat 2 s at a pause: %.3f s\n",
                cpuAfterSitting - cpuAtPause);
    if (given == nullptr) fs::remove_all(directory);
    return paged && failed == 0 ? 0 : 1;
}
