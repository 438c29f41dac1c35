// File names as the file system has them, on the real programs: names that
// code page 437 cannot spell, control bytes in names that reach a message,
// the names of open descriptors, dangling links, and a working directory
// that was removed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fault_sessions.h"
#include "fault_support.h"
#include "harness.h"

namespace tack::fault {
namespace {

// Runs a shell command line in directory, without a terminal.
RunResult Shell(const std::string& command, const fs::path& directory) {
    return RunProgram("/bin/sh", {{"-c", command}, directory, "", true});
}

// The control sequences in bytes that are not the renderer's own.
std::vector<std::string> ForeignSequences(const std::string& bytes) {
    std::vector<std::string> foreign;
    for (const std::string& sequence : e2e::ControlSequences(bytes)) {
        if (!e2e::IsRendererSequence(sequence)) foreign.push_back(Shown(sequence));
    }
    return foreign;
}

// A name that would set the terminal's title, write its clipboard, ring the
// bell and change colours if its bytes reached the terminal, with C1 codes
// both raw and in UTF-8.
const std::string kHostileName =
    "x\x1b]0;T\a\x1b]52;c;aGk=\a\x1b[31m\x9b"
    "2J\xc2\x9b"
    "1m\a";

TEST(NamesInMessages, NoByteOfANameReachesTheTerminalAsAControl) {
    ScratchDirectory scratch;
    // The generator's not-found message, on standard error.
    RunResult generator = RunProgram(Program("tackgen"), {{kHostileName}, scratch.path, "", true});
    EXPECT_EQ(generator.exitCode, 1);
    std::vector<std::string> sequences = e2e::ControlSequences(generator.err);
    // Only the message's own bell and line end.
    EXPECT_EQ(sequences, (std::vector<std::string>{"\a", "\n"})) << Shown(generator.err);
    EXPECT_NE(generator.err.find(" is not being found -- Program Halting! Error 1\a\n"),
              std::string::npos);

    // The editor's not-found message and its save message, on the terminal.
    e2e::Session session;
    e2e::LaunchOptions options = e2e::Program(Program("tackedit"), {kHostileName});
    options.workingDirectory = scratch.path.string();
    ASSERT_TRUE(e2e::Start(session, options)) << session.error;
    Answer(session, "Batch Filename you wish to View or Change", "\r");
    e2e::ExitStatus status = e2e::WaitForExit(session);
    EXPECT_EQ(status.code, 1);
    EXPECT_EQ(ForeignSequences(session.received), std::vector<std::string>{});
    // The checking message and the not-found message beep twice; the name never.
    EXPECT_EQ(session.bells, 2);
    EXPECT_NE(session.received.find("is not being found"), std::string::npos);
}

TEST(NamesInMessages, AControlByteOfANameShowsAsItsGlyph) {
    ScratchDirectory scratch;
    RunResult generator = RunProgram(Program("tackgen"), {{"Z\aY"}, scratch.path, "", true});
    EXPECT_EQ(generator.exitCode, 1);
    // BEL is the bullet glyph of code 7; the message's own bell stands at its end.
    EXPECT_NE(generator.err.find("/Z\u2022Y.DAT is not being found"), std::string::npos)
        << Shown(generator.err);
}

// A screen file for the export's cases.
const std::string kScreenFile = "@CLS@\r\n@1E@the news\r\n";

RunResult Export(const std::vector<std::string>& arguments, const fs::path& directory) {
    return RunProgram(Program("tackexport"), {arguments, directory, "", true});
}

// Every message of tackexport that names a file or repeats an option or a
// value: nothing of it reaches the terminal as a control.
TEST(NamesInMessages, TheExportShowsNamesAndOptionsAsGlyphs) {
    ScratchDirectory scratch;
    WriteFile(scratch / "NEWS.SCR", kScreenFile);
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    const Case cases[] = {
        {{kHostileName + ".scr", "out.txt"}, 1},       // no such screen file
        {{"NEWS.SCR", kHostileName + "/out.txt"}, 3},  // no such folder for the output
        {{"NEWS.SCR", kHostileName + "/out.png"}, 3},  // nor for a page
        {{"NEWS.SCR", kHostileName}, 1},               // a name of no known format
        {{"--format=" + kHostileName, "NEWS.SCR", "out.txt"}, 1},
        {{"--" + kHostileName, "NEWS.SCR", "out.txt"}, 1},
        {{"-" + kHostileName, "NEWS.SCR", "out.txt"}, 1},
        {{"--scale=" + kHostileName, "NEWS.SCR", "out.png"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.arguments[0] + " " + c.arguments[1]));
        RunResult result = Export(c.arguments, scratch.path);
        EXPECT_EQ(result.exitCode, c.exitCode) << Shown(result.err);
        ASSERT_FALSE(result.err.empty());
        std::vector<std::string> controls;
        for (const std::string& sequence : e2e::ControlSequences(result.err)) {
            if (sequence != "\n") controls.push_back(Shown(sequence));
        }
        EXPECT_EQ(controls, std::vector<std::string>{}) << Shown(result.err);
    }
    // Control codes show as their glyphs; the rest of a name stays its UTF-8.
    RunResult result = Export({"Z\aY \u00e9\t.scr", "out.txt"}, scratch.path);
    EXPECT_EQ(result.err, "tackexport: Z\u2022Y \u00e9\u25cb.scr: No such file or directory\n");
}

// Names from the command line keep their own bytes: in another script, in
// bytes that are no UTF-8, with a tab.
TEST(NamesOfFiles, TheExportReadsAndWritesNamesAsTheyAre) {
    ScratchDirectory scratch;
    WriteFile(scratch / "NEWS.SCR", kScreenFile);
    ASSERT_EQ(Export({"NEWS.SCR", "plain.txt"}, scratch.path).exitCode, 0);
    ASSERT_EQ(Export({"NEWS.SCR", "plain.png"}, scratch.path).exitCode, 0);
    const std::string text = ReadFile(scratch / "plain.txt");
    const std::string image = ReadFile(scratch / "plain-1.png");
    ASSERT_FALSE(text.empty());
    ASSERT_FALSE(image.empty());
    struct Case {
        std::string screenFile;
        std::string output;
        std::string written;  // the file that must hold the export
        const std::string* expected;
    };
    const Case cases[] = {
        {"Привет.scr", "Привет.txt", "Привет.txt", &text},
        {"caf\xe9.scr", "caf\xe9.txt", "caf\xe9.txt", &text},
        {"tab\there.scr", "日本.png", "日本-1.png", &image},
        {"日本.scr", "tab\there.png", "tab\there-1.png", &image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.screenFile + " " + c.output));
        WriteFile(scratch / c.screenFile, kScreenFile);
        RunResult result = Export({c.screenFile, c.output}, scratch.path);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ReadFile(scratch / c.written), *c.expected);
    }
}

// The export is a tool of this system's own: it creates exactly the name it
// is given and never replaces a file whose name differs only in case.
TEST(NamesOfFiles, TheExportCreatesExactlyTheNameItIsGiven) {
    ScratchDirectory scratch;
    WriteFile(scratch / "NEWS.SCR", kScreenFile);
    const std::map<std::string, std::string> others = {
        {"NEWS.TXT", "the bulletin's input text\r\n"},
        {"NEWS-1.PNG", "a picture of the user's"},
        {"News.Html", "<p>a page of the user's</p>"},
    };
    for (const auto& [name, bytes] : others) WriteFile(scratch / name, bytes);
    for (const char* output : {"news.txt", "news.png", "news.html"}) {
        SCOPED_TRACE(output);
        RunResult result = Export({"NEWS.SCR", output}, scratch.path);
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    for (const auto& [name, bytes] : others) EXPECT_EQ(ReadFile(scratch / name), bytes) << name;
    for (const char* made : {"news.txt", "news-1.png", "news.html"}) {
        EXPECT_TRUE(fs::is_regular_file(scratch / made)) << made;
    }
}

// Every program in a folder whose name code page 437 cannot spell: the
// creator makes the batch, the generator its screen file, the viewer shows
// it, and the editor opens it again.
TEST(NamesOfFolders, EveryProgramWorksUnderANameTheCodePageCannotSpell) {
    for (const std::string& folderName :
         {std::string("Привет"), std::string("日本"), std::string("tab\there")}) {
        SCOPED_TRACE(folderName);
        ScratchDirectory scratch;
        fs::path folder = scratch / folderName;
        fs::create_directory(folder);
        WriteFile(folder / "NEWS.TXT", "news from a folder with a foreign name\r\n");
        std::string screen;
        EXPECT_EQ(CreateBatch(folder, screen), 0) << screen;
        RunResult generator = RunProgram(Program("tackgen"), {{"NEWS.BAT"}, folder, "", true});
        ASSERT_EQ(generator.exitCode, 0) << generator.err;
        {
            e2e::Session session;
            e2e::LaunchOptions options = e2e::Program(Program("tackvue"), {"NEWS.SCR"});
            options.workingDirectory = folder.string();
            ASSERT_TRUE(e2e::Start(session, options)) << session.error;
            EXPECT_EQ(e2e::WaitForExit(session).code, 0);
            EXPECT_NE(e2e::ScreenText(session).find("news from a folder with a foreign name"),
                      std::string::npos);
        }
        {
            e2e::Session session;
            e2e::LaunchOptions options =
                e2e::Program(Program("tackedit"), {(folder / "NEWS.BAT").string()});
            options.workingDirectory = scratch.path.string();
            ASSERT_TRUE(e2e::Start(session, options)) << session.error;
            Answer(session, "Change what Item?", "q");
            EXPECT_EQ(e2e::WaitForExit(session).code, 0);
        }
    }
}

TEST(NamesOfFiles, AScreenFileNamedInAnotherScriptIsShown) {
    ScratchDirectory scratch;
    WriteFile(scratch / "Привет.scr", "@CLS@\r\nhello\r\n");
    e2e::Session session;
    e2e::LaunchOptions options = e2e::Program(Program("tackvue"), {"Привет.scr"});
    options.workingDirectory = scratch.path.string();
    ASSERT_TRUE(e2e::Start(session, options)) << session.error;
    EXPECT_EQ(e2e::WaitForExit(session).code, 0);
    EXPECT_EQ(e2e::RowText(session, 2), "hello");  // the clear code's own line end comes first
}

TEST(NamesOfDescriptors, OutputToStandardOutputKeepsWhatTheShellOpened) {
    ScratchDirectory scratch;
    WriteFile(scratch / "NEWS.TXT", "the news\r\n");
    const std::string generator = Program("tackgen");
    struct Case {
        const char* output;
        std::string command;
        const char* before;  // what the file holds before the screen file
        const char* after;
    };
    fs::create_symlink("/dev/stdout", scratch / "LINK.SCR");
    const Case cases[] = {
        {"/dev/stdout", "echo first > log; " + generator + " NEWS >> log", "first\n", ""},
        {"/dev/stdout", "(echo a; " + generator + " NEWS; echo b) > log", "a\n", "b\n"},
        {"/dev/fd/1", "echo first > log; " + generator + " NEWS >> log", "first\n", ""},
        {"/proc/self/fd/1", "(echo a; " + generator + " NEWS; echo b) > log", "a\n", "b\n"},
        {"LINK.SCR", "echo first > log; " + generator + " NEWS >> log", "first\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + ": " + c.command);
        WriteFile(scratch / "NEWS.DAT", PlainSettings("NEWS.TXT", c.output));
        RunResult result = Shell(c.command, scratch.path);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::string log = ReadFile(scratch / "log");
        ASSERT_EQ(log.substr(0, std::strlen(c.before)), c.before) << Shown(log);
        EXPECT_EQ(log.substr(std::strlen(c.before), 7), "@CLS@\r\n");
        EXPECT_EQ(log.substr(log.size() - std::strlen(c.after)), c.after);
        EXPECT_NE(log.find("the news"), std::string::npos);
        EXPECT_TRUE(fs::is_symlink(scratch / "LINK.SCR"));
    }
}

TEST(NamesOfDescriptors, TheExportToStandardOutputKeepsWhatTheShellOpened) {
    ScratchDirectory scratch;
    WriteFile(scratch / "NEWS.SCR", kScreenFile);
    ASSERT_EQ(Export({"NEWS.SCR", "plain.txt"}, scratch.path).exitCode, 0);
    const std::string text = ReadFile(scratch / "plain.txt");
    const std::string exporter = Program("tackexport") + " --format=utf8 NEWS.SCR ";
    fs::create_symlink("/dev/stdout", scratch / "link.txt");
    struct Case {
        std::string command;
        const char* before;  // what the file holds before the export
        const char* after;
    };
    const Case cases[] = {
        {"echo first > log; " + exporter + "/dev/stdout >> log", "first\n", ""},
        {"(echo a; " + exporter + "/dev/stdout; echo b) > log", "a\n", "b\n"},
        {"echo first > log; " + exporter + "/dev/fd/1 >> log", "first\n", ""},
        {"(echo a; " + exporter + "/proc/self/fd/1; echo b) > log", "a\n", "b\n"},
        {"echo first > log; " + exporter + "link.txt >> log", "first\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        RunResult result = Shell(c.command, scratch.path);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ReadFile(scratch / "log"), c.before + text + c.after);
        EXPECT_TRUE(fs::is_symlink(scratch / "link.txt"));
    }
}

TEST(NamesOfLinks, ADanglingLinkGetsItsTargetAndStays) {
    ScratchDirectory scratch;
    WriteFile(scratch / "NEWS.TXT", "the news\r\n");
    fs::create_symlink("target.scr", scratch / "NEWS.SCR");
    WriteFile(scratch / "NEWS.DAT", PlainSettings("NEWS.TXT", "NEWS.SCR"));
    RunResult made = RunProgram(Program("tackgen"), {{"NEWS"}, scratch.path, "", true});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_TRUE(fs::is_symlink(scratch / "NEWS.SCR"));
    EXPECT_NE(ReadFile(scratch / "target.scr").find("the news"), std::string::npos);

    // A link into a folder that does not exist: path not found, the link as it was.
    fs::create_symlink("nowhere/target.scr", scratch / "LOST.SCR");
    WriteFile(scratch / "NEWS.DAT", PlainSettings("NEWS.TXT", "LOST.SCR"));
    RunResult lost = RunProgram(Program("tackgen"), {{"NEWS"}, scratch.path, "", true});
    EXPECT_EQ(lost.exitCode, 3) << lost.err;
    EXPECT_EQ(fs::read_symlink(scratch / "LOST.SCR"), "nowhere/target.scr");
    EXPECT_FALSE(fs::exists(scratch / "nowhere"));
}

TEST(NamesOfFolders, AWorkingDirectoryThatWasRemovedIsAPathNotFound) {
    ScratchDirectory scratch;
    fs::path gone = scratch / "gone";
    fs::create_directory(gone);
    WriteFile(scratch / "NEWS.DAT", PlainSettings("NEWS.TXT", "NEWS.SCR"));
    // The generator with a full settings name and a relative input text.
    RunResult generator = Shell("cd " + gone.string() + " && rmdir " + gone.string() + " && " +
                                    Program("tackgen") + " " + (scratch / "NEWS.DAT").string(),
                                scratch.path);
    EXPECT_EQ(generator.exitCode, 3) << generator.err;
    EXPECT_NE(generator.err.find("Runtime error 003 at "), std::string::npos) << generator.err;

    // The creator writing its batch there.
    fs::create_directory(gone);
    e2e::Session session;
    e2e::LaunchOptions options =
        e2e::Program("/bin/sh", {"-c", "cd " + gone.string() + " && rmdir " + gone.string() +
                                           " && exec " + Program("tackmake")});
    ASSERT_TRUE(e2e::Start(session, options)) << session.error;
    AnswerNewsDeclined(session);
    EXPECT_EQ(e2e::WaitForExit(session).code, 3);
    EXPECT_NE(e2e::ScreenText(session).find("Runtime error 003 at "), std::string::npos);
}

// With no output name, the generator writes the screen file to standard
// output: on a terminal as the viewer's glyphs, so that no byte of the input
// text acts on it; into a pipe byte for byte.
TEST(NamesOfDescriptors, TheGeneratorShowsGlyphsOnATerminalAndBytesInAPipe) {
    ScratchDirectory scratch;
    // clang-format off
    const std::string hostile = "title \x1b]0;T\a and \x1b[2J\x9b" "31m end";
    // clang-format on
    WriteFile(scratch / "NEWS.TXT", hostile + "\r\n");
    WriteFile(scratch / "NEWS.DAT", PlainSettings("NEWS.TXT", ""));
    e2e::Session session;
    e2e::LaunchOptions options = e2e::Program(Program("tackgen"), {"NEWS"});
    options.workingDirectory = scratch.path.string();
    ASSERT_TRUE(e2e::Start(session, options)) << session.error;
    EXPECT_EQ(e2e::WaitForExit(session).code, 0);
    std::vector<std::string> controls;
    for (const std::string& sequence : e2e::ControlSequences(session.received)) {
        if (sequence != "\r" && sequence != "\n") controls.push_back(Shown(sequence));
    }
    EXPECT_EQ(controls, std::vector<std::string>{});
    EXPECT_NE(e2e::ScreenText(session).find("title ←]0;T• and ←[2J¢31m end"), std::string::npos)
        << e2e::ScreenText(session);

    RunResult piped = RunProgram(Program("tackgen"), {{"NEWS"}, scratch.path, "", true});
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_NE(piped.out.find(hostile), std::string::npos);
}

}  // namespace
}  // namespace tack::fault
