// The text-file line reader on any bytes: every line it yields is at most
// 255 characters, holds no CR or Ctrl-Z, and the lines are exactly those the
// text rules give, read as copies or as views, whether the bytes come in one
// read or in pieces; an LF that no CR precedes is noted exactly when there is
// one; at the end the reader stays at its end.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "platform/textfile.h"

namespace {

using namespace tack;

using fuzz::Fail;
using fuzz::Planted;

// Whether the text rules make one of the bytes an LF that no CR precedes
// (before the Ctrl-Z that ends the text).
bool HoldsLoneLineFeed(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\x1a'));
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] == '\n' && (at == 0 || bytes[at - 1] != '\r')) return true;
    }
    return false;
}

// Reads every line from fd, in one of the ways the programs read: asking for
// the end before each line or reading until the reader reports the end, each
// line as a copy or as a view into the read buffer.
void CheckReading(int fd, bool askEndFirst, bool asViews, const std::vector<std::string>& expected,
                  bool loneLineFeed) {
    static TextReader reader;  // 64 KiB of buffer: made once
    AttachTextReader(reader, fd);
    std::string line;
    std::string spill;
    std::size_t count = 0;
    for (;;) {
        if (askEndFirst && AtEndOfText(reader)) break;
        ReadStatus status;
        if (asViews) {
            std::string_view view;
            status = ReadTextLineView(reader, view, spill);
            line = view;
        } else {
            status = ReadTextLine(reader, line);
        }
        if (!askEndFirst && status == ReadStatus::kEnd) break;
        if (status != ReadStatus::kLine) Fail("no line where one was due");
        // The planted fault: a lone LF taken as a line end.
        if (Planted("lf-ends-line")) line = line.substr(0, line.find('\n'));
        if (line.size() > kMaxTextLength) Fail("line longer than 255 characters");
        if (line.find_first_of("\r\x1a") != std::string::npos) Fail("line end inside a line");
        if (count >= expected.size()) Fail("more lines than the file holds");
        if (line != expected[count]) Fail("line differs from the text rules");
        ++count;
    }
    if (count != expected.size()) Fail("lines missing");
    if (!AtEndOfText(reader)) Fail("not at the end after the last line");
    if (ReadTextLine(reader, line) != ReadStatus::kEnd || !line.empty()) {
        Fail("a line after the end");
    }
    if (reader.error != 0) Fail("read error on an ordinary file");
    bool noted = reader.loneLineFeed;
    if (Planted("lone-lf-missed")) noted = false;  // the planted fault: no lone LF noted
    if (noted != loneLineFeed) Fail("lone LF note differs from the text rules");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint32_t seed = data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> expected = fuzz::ExpectedLines(bytes);
    bool askEndFirst = size % 2 == 0;

    bool loneLineFeed = HoldsLoneLineFeed(bytes);
    bool asViews = seed % 2 == 0;

    CheckReading(fuzz::FileWithBytes(bytes), askEndFirst, asViews, expected, loneLineFeed);
    int socket = fuzz::SocketWithPieces(bytes, seed);
    CheckReading(socket, !askEndFirst, !asViews, expected, loneLineFeed);
    close(socket);
    return 0;
}
