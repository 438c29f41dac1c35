// Hostile and huge inputs on the real viewer and generator: random bytes, a
// line of 100 MB without a line end, 200 MB of text. Each run must end
// normally, keep its memory flat (within a few MB of a run on a tiny file),
// send the terminal no control byte but the renderer's own, and write what
// the rules give for the same text cut to its readable form.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fault_support.h"
#include "harness.h"

namespace tack::fault {
namespace {

// A run may use this much more memory than the same run on a tiny file.
constexpr long kFlatKilobytes = 4096;
// Megabytes of the huge inputs (smaller under the sanitizers, which are slow).
constexpr std::size_t kHugeLine = kSanitizedPrograms ? 10 : 100;
constexpr std::size_t kHugeText = kSanitizedPrograms ? 20 : 200;

// Peak memory of a run with a huge input against one with a small input.
void ExpectFlatMemory(const RunResult& huge, const RunResult& small) {
    if (kSanitizedPrograms) return;
    EXPECT_LE(huge.peakKilobytes, small.peakKilobytes + kFlatKilobytes)
        << "small input: " << small.peakKilobytes << " KB";
}

// Random bytes with Ctrl-Z taken out, so that the whole file is read
// (Ctrl-Z ends a text file, and random bytes hold one every 256 bytes).
std::string RandomText(std::uint64_t seed, std::size_t size) {
    std::string bytes = RandomBytes(seed, size);
    std::replace(bytes.begin(), bytes.end(), '\x1a', 'z');
    return bytes;
}

// Enough plain keys for every pause of a file of this many bytes.
std::string KeysFor(std::size_t bytes) { return std::string(bytes / 100 + 100, 'x'); }

class HostileInput : public ::testing::Test {
  protected:
    ScratchDirectory scratch;
};

TEST_F(HostileInput, ViewerOnRandomBytesSendsOnlyItsOwnControlsAndEnds) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"random bytes as they come (the first Ctrl-Z ends the file)", RandomBytes(6, 3 << 20)},
        {"random bytes without Ctrl-Z", RandomText(7, 3 << 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(scratch / "RANDOM.SCR", c.bytes);
        e2e::Session session;
        e2e::LaunchOptions options = e2e::Program(Program("tackvue"), {"RANDOM.SCR"});
        options.workingDirectory = scratch.path.string();
        options.inputPipe = true;
        ASSERT_TRUE(e2e::Start(session, options)) << session.error;
        e2e::TypeKeys(session, KeysFor(c.bytes.size()));
        e2e::CloseInput(session);
        e2e::ExitStatus status = e2e::WaitForExit(session, std::chrono::minutes(5));
        ASSERT_TRUE(status.ended);
        EXPECT_EQ(status.code, 0) << e2e::ScreenText(session);
        int foreign = 0;
        for (const std::string& sequence : e2e::ControlSequences(session.received)) {
            if (!e2e::IsRendererSequence(sequence) && ++foreign <= 5) {
                ADD_FAILURE() << "control sequence not the renderer's: " << Shown(sequence);
            }
        }
        EXPECT_EQ(e2e::ModeDifferences(session.modesBefore, session.modesAfter), "");
    }
}

TEST_F(HostileInput, ViewerShowsTheStartOfA100MegabyteLineWithoutALineEnd) {
    std::string block;
    for (int i = 0; block.size() < (1 << 20); ++i) block += static_cast<char>('A' + i % 26);
    block.resize(1 << 20);
    WriteRepeated(scratch / "LONG.SCR", block, kHugeLine);

    e2e::Session session;
    e2e::LaunchOptions options = e2e::Program(Program("tackvue"), {"LONG.SCR"});
    options.workingDirectory = scratch.path.string();
    options.inputPipe = true;
    ASSERT_TRUE(e2e::Start(session, options)) << session.error;
    e2e::CloseInput(session);
    e2e::ExitStatus status = e2e::WaitForExit(session, std::chrono::minutes(2));
    ASSERT_TRUE(status.ended);
    EXPECT_EQ(status.code, 0);
    // The line keeps its first 255 characters, of which columns 1 to 79 show.
    EXPECT_EQ(e2e::RowText(session, 1), block.substr(0, 79));
    EXPECT_EQ(e2e::Cursor(session), (e2e::CursorPosition{1, 2}));
}

TEST_F(HostileInput, ViewerMemoryStaysFlat) {
    WriteFile(scratch / "TINY.SCR", "@CLS@\r\nhello\r\n");
    RunResult tiny = RunProgram(Program("tackvue"), {{"TINY.SCR"}, scratch.path, KeysFor(0)});
    ASSERT_EQ(tiny.exitCode, 0) << tiny.err;

    const std::string random = RandomText(8, 3 << 20);
    WriteFile(scratch / "RANDOM.SCR", random);
    WriteRepeated(scratch / "LONG.SCR", std::string(1 << 20, 'L'), kHugeLine);
    for (const char* name : {"RANDOM.SCR", "LONG.SCR"}) {
        SCOPED_TRACE(name);
        RunResult big =
            RunProgram(Program("tackvue"), {{name}, scratch.path, KeysFor(random.size())});
        EXPECT_EQ(big.exitCode, 0) << big.err;
        ExpectFlatMemory(big, tiny);
    }
}

TEST_F(HostileInput, GeneratorOnRandomSettingsAndRandomTextEndsNormally) {
    // Whole settings files of random bytes: names, if any, are garbage, so
    // the run may end with a file error, but always as the rules say.
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("settings of random bytes, seed " + std::to_string(seed));
        WriteFile(scratch / "NEWS.DAT", RandomBytes(100 + seed, 4096));
        WriteFile(scratch / "NEWS.TXT", RandomText(200 + seed, 1 << 16));
        RunResult run = RunProgram(Program("tackgen"), {{"NEWS"}, scratch.path, "", true});
        EXPECT_EQ(run.signal, 0);
        EXPECT_TRUE(run.exitCode == 0 ||
                    std::regex_match(run.err, std::regex("Runtime error [0-9]{3} at "
                                                         "[0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
            << run.exitCode << ": " << run.err;
    }
    // Random data lines around real file names: every reading of them is
    // drawn, and the viewer shows the result.
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("random data lines, seed " + std::to_string(seed));
        std::vector<std::string> dataLines;
        for (int number = 1; number <= 11; ++number) {
            std::string value = RandomText(300 + seed * 16 + number, 1 + (seed * number) % 90);
            value.erase(std::remove_if(value.begin(), value.end(),
                                       [](char c) { return c == '\r' || c == ';'; }),
                        value.end());
            dataLines.push_back(value);
        }
        dataLines[5] = "NEWS.TXT";
        dataLines[6] = "NEWS.SCR";
        WriteFile(scratch / "NEWS.DAT", Settings(dataLines));
        const std::string text = RandomText(400 + seed, 1 << 18);
        WriteFile(scratch / "NEWS.TXT", text);
        RunResult run = RunProgram(Program("tackgen"), {{"NEWS"}, scratch.path, "", true});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::string screen = ReadFile(scratch / "NEWS.SCR");
        EXPECT_EQ(screen.substr(0, 7), "@CLS@\r\n");
        EXPECT_EQ(screen.substr(screen.size() - 2), "\r\n");
        RunResult view =
            RunProgram(Program("tackvue"), {{"NEWS.SCR"}, scratch.path, KeysFor(screen.size())});
        EXPECT_EQ(view.exitCode, 0) << view.err;
    }
}

TEST_F(HostileInput, GeneratorSavesUnderTheLongestNamesTheFileSystemTakes) {
    WriteFile(scratch / "NEWS.TXT", "text\r\n");
    for (std::size_t length : {240, 250, 255}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        WriteFile(scratch / "NEWS.DAT", PlainSettings("NEWS.TXT", name));
        RunResult run = RunProgram(Program("tackgen"), {{"NEWS"}, scratch.path, "", true});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFile(scratch / name).substr(0, 7), "@CLS@\r\n");
        EXPECT_EQ(Names(scratch.path), (std::set<std::string>{"NEWS.DAT", "NEWS.TXT", name}));
        fs::remove(scratch / name);
    }
}

// Lines of a saved settings file that are data lines (not starting with ";").
int DataLineCount(const std::string& file) {
    int count = 0;
    for (const std::string& line : SplitLines(file)) count += line.empty() || line[0] != ';';
    return count;
}

TEST_F(HostileInput, EditorListsRandomSettingsAsGlyphsAndSavesElevenDataLines) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string settings = RandomText(500 + seed, 3000);
        WriteFile(scratch / "NEWS.DAT", settings);
        e2e::Session session;
        e2e::LaunchOptions options = e2e::Program(Program("tackedit"), {"NEWS"});
        options.workingDirectory = scratch.path.string();
        ASSERT_TRUE(e2e::Start(session, options)) << session.error;
        for (const auto& [text, keys] :
             std::vector<std::pair<std::string, std::string>>{{"Change what Item?", "c"},
                                                              {"Is this a Questionaire?", "N"},
                                                              {"Change what Item?", "q"},
                                                              {"Do you wish to Save them?", "Y"}}) {
            ASSERT_TRUE(e2e::WaitForText(session, text)) << e2e::ScreenText(session);
            e2e::TypeKeys(session, keys);
        }
        e2e::ExitStatus status = e2e::WaitForExit(session);
        ASSERT_TRUE(status.ended);
        EXPECT_EQ(status.code, 0) << e2e::ScreenText(session);
        for (const std::string& sequence : e2e::ControlSequences(session.received)) {
            EXPECT_TRUE(e2e::IsRendererSequence(sequence)) << Shown(sequence);
        }
        const std::string saved = ReadFile(scratch / "NEWS.DAT");
        EXPECT_EQ(DataLineCount(saved), 11) << Shown(saved);
    }
}

// The screen file of a text made of count copies of block equals the one of
// a single copy with its body lines repeated: runs of 200 MB are checked
// against runs of a few lines without holding either in memory.
void ExpectRepeatedBody(const fs::path& screenFile, const std::string& small, std::size_t count) {
    // small: "@CLS@", top line, body, bottom line, each ended by CR LF.
    std::size_t headEnd = small.find("\r\n", small.find("\r\n") + 2) + 2;
    std::size_t tailStart = small.rfind("\r\n", small.size() - 3) + 2;
    std::string head = small.substr(0, headEnd);
    std::string body = small.substr(headEnd, tailStart - headEnd);
    std::string tail = small.substr(tailStart);
    ASSERT_EQ(fs::file_size(screenFile), head.size() + body.size() * count + tail.size());
    std::ifstream in(screenFile, std::ios::binary);
    std::string part;
    auto next = [&](std::size_t size) {
        part.resize(size);
        in.read(part.data(), static_cast<std::streamsize>(size));
        return part;
    };
    ASSERT_EQ(next(head.size()), head);
    for (std::size_t i = 0; i < count; ++i) {
        if (next(body.size()) != body) {
            FAIL() << "body copy " << i << " differs";
        }
    }
    ASSERT_EQ(next(tail.size()), tail);
}

TEST_F(HostileInput, GeneratorOnA200MegabyteLineWritesItsFirst255Characters) {
    std::string block;
    for (int i = 0; block.size() < (1 << 20); ++i) block += static_cast<char>('a' + i % 26);
    block.resize(1 << 20);
    WriteFile(scratch / "NEWS.DAT", PlainSettings("NEWS.TXT", "NEWS.SCR"));
    WriteFile(scratch / "NEWS.TXT", block.substr(0, 255) + "\r\n");
    RunResult small = RunProgram(Program("tackgen"), {{"NEWS"}, scratch.path, "", true});
    ASSERT_EQ(small.exitCode, 0) << small.err;
    const std::string expected = ReadFile(scratch / "NEWS.SCR");

    WriteRepeated(scratch / "NEWS.TXT", block, kHugeText);
    RunResult big = RunProgram(Program("tackgen"), {{"NEWS"}, scratch.path, "", true});
    EXPECT_EQ(big.exitCode, 0) << big.err;
    EXPECT_EQ(ReadFile(scratch / "NEWS.SCR"), expected);
    ExpectFlatMemory(big, small);
}

TEST_F(HostileInput, GeneratorOn200MegabytesOfLinesWritesEveryLine) {
    // 64 lines of varied lengths, the last one longer than 255 characters.
    std::string block;
    for (int number = 0; number < 64; ++number) {
        block += std::string(static_cast<std::size_t>(number * 5 % 97), ' ') + "line " +
                 std::to_string(number) + std::string(static_cast<std::size_t>(number), '-');
        if (number == 63) block += std::string(300, '#');
        block += "\r\n";
    }
    WriteFile(scratch / "NEWS.DAT", PlainSettings("NEWS.TXT", "NEWS.SCR"));
    WriteFile(scratch / "NEWS.TXT", block);
    RunResult small = RunProgram(Program("tackgen"), {{"NEWS"}, scratch.path, "", true});
    ASSERT_EQ(small.exitCode, 0) << small.err;
    const std::string expected = ReadFile(scratch / "NEWS.SCR");

    const std::size_t copies = (kHugeText << 20) / block.size();
    WriteRepeated(scratch / "NEWS.TXT", block, copies);
    RunResult big = RunProgram(Program("tackgen"), {{"NEWS"}, scratch.path, "", true});
    ASSERT_EQ(big.exitCode, 0) << big.err;
    ExpectRepeatedBody(scratch / "NEWS.SCR", expected, copies);
    ExpectFlatMemory(big, small);
}

}  // namespace
}  // namespace tack::fault
