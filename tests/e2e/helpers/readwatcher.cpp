// A watcher for the security cases, run as another user: it opens every file
// that appears in a folder the moment it appears, keeps it open and reads
// what is written into it, and in the end prints how often a marker text was
// read. Usage: readwatcher FOLDER STOPFILE MARKER. It says "ready" once it
// watches, and stops when STOPFILE exists, or after a minute at the most.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Watched {
    int fd;
    std::string carried;  // the end of the last read, for a marker split across reads
};

void ReadAll(std::vector<Watched>& files, const std::string& marker, long& found) {
    char buffer[1 << 16];
    for (Watched& file : files) {
        for (;;) {
            ssize_t count = read(file.fd, buffer, sizeof buffer);
            if (count <= 0) break;
            std::string text = file.carried + std::string(buffer, static_cast<std::size_t>(count));
            for (std::size_t at = text.find(marker); at != std::string::npos;
                 at = text.find(marker, at + marker.size())) {
                ++found;
            }
            std::size_t keep = std::min(text.size(), marker.size() - 1);
            file.carried = text.substr(text.size() - keep);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string folder = argv[1];
    const std::string stop = argv[2];
    const std::string marker = argv[3];
    int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (events < 0 || inotify_add_watch(events, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        return 3;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::vector<Watched> files;
    long found = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (access(stop.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{events, POLLIN, 0};
        poll(&wait, 1, 10);
        alignas(inotify_event) char buffer[1 << 14];
        ssize_t size;
        while ((size = read(events, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + size;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                if (event->len > 0) {
                    std::string path = folder + "/" + event->name;
                    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) files.push_back({fd, ""});
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        ReadAll(files, marker, found);
        if (files.size() > 512) {  // keep within the descriptor limit
            for (std::size_t i = 0; i < 256; ++i) close(files[i].fd);
            files.erase(files.begin(), files.begin() + 256);
        }
    }
    ReadAll(files, marker, found);
    std::printf("%ld\n", found);
    return 0;
}
