// The text-file line reader on any bytes: every line it yields is at most
// 255 characters, holds no CR or Ctrl-Z, and the lines are exactly those the
// text rules give, whether the bytes come in one read or in pieces; at the
// end the reader stays at its end.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "shared/textfile.h"

namespace {

using namespace tack;

using fuzz::Fail;
using fuzz::Planted;

// Reads every line from fd, in one of the two ways the programs read: asking
// for the end before each line, or reading until the reader reports the end.
void CheckReading(int fd, bool askEndFirst, const std::vector<std::string>& expected) {
    static TextReader reader;  // 64 KiB of buffer: made once
    AttachTextReader(reader, fd);
    std::string line;
    std::size_t count = 0;
    for (;;) {
        if (askEndFirst && AtEndOfText(reader)) break;
        ReadStatus status = ReadTextLine(reader, line);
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::uint32_t seed = data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> expected = fuzz::ExpectedLines(bytes);
    bool askEndFirst = size % 2 == 0;

    CheckReading(fuzz::FileWithBytes(bytes), askEndFirst, expected);
    int socket = fuzz::SocketWithPieces(bytes, seed);
    CheckReading(socket, !askEndFirst, expected);
    close(socket);
    return 0;
}
