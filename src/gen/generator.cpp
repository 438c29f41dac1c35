#include "gen/generator.h"

#include <cstdio>
#include <string_view>

#include "bulletin/screencodes.h"
#include "shared/cp437.h"
#include "shared/paths.h"
#include "shared/textfile.h"

namespace tack {
namespace {

int Report(const Failure& failure, std::string& report) {
    report += RuntimeErrorText(failure);
    report += '\n';
    return failure.code;
}

// Lines ended by LF alone read as one line, as the rules say; the user is told
// on standard error at once, before a lost input name leaves the run reading
// the terminal. True once told.
bool WarnOfLoneLineFeeds(const TextReader& reader, std::string_view name) {
    if (!reader.loneLineFeed) return false;
    std::string text = "tackgen: ";
    text += name.empty() ? std::string_view("standard input") : name;
    text += ": lines end with LF only; this system ends lines with CR LF (convert with unix2dos)";
    std::string shown = Cp437ToUtf8(text) + "\n";
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    return true;
}

// Lines framed at once where the writer's buffer has room for all of them.
constexpr std::size_t kLinesAtOnce = 16;

// Every line of the input, shaped and framed straight into the writer's
// buffer, or where that has too little room left, beside it.
Failure WriteBody(Frame& frame, TextReader& input, TextWriter& screen, std::string_view inputName) {
    const std::size_t capacity = BodyLineCapacity(frame);
    std::string spill;  // a line that does not lie whole in the read buffer
    std::string beside(capacity, ' ');
    bool warned = false;
    for (;;) {
        std::size_t lines = kLinesAtOnce;
        char* room = WriterRoom(screen, lines * capacity);
        if (room == nullptr) {
            lines = 1;
            room = WriterRoom(screen, capacity);
        }
        char* out = room != nullptr ? room : beside.data();
        std::size_t used = 0;
        ReadStatus status = ReadStatus::kLine;
        for (; lines > 0; --lines) {
            std::string_view line;
            status = ReadTextLineView(input, line, spill);
            if (input.loneLineFeed && !warned) warned = WarnOfLoneLineFeeds(input, inputName);
            if (status != ReadStatus::kLine) break;
            used += ComposeBodyLine(frame, line, out + used);
        }
        const int error =
            room != nullptr ? WrittenIntoRoom(screen, used) : WriteText(screen, {out, used});
        if (error != 0) return {error, kPlaceGenWriteBody};
        if (status == ReadStatus::kFailed) return {input.error, kPlaceGenReadInput};
        if (status == ReadStatus::kEnd) return {};
    }
}

}  // namespace


int RunGenerator(const std::optional<std::string>& argument, std::string& report) {
    GeneratorRun run;
    run.settingsPath = GeneratorSettingsPath(argument.value_or(std::string()));

    {
        TextReader settingsFile;
        if (OpenTextReader(settingsFile, run.settingsPath) != 0) {
            // The name shows its glyphs: none of its bytes acts on the terminal.
            report += Cp437ToUtf8(" File named " + ShownName(run.settingsPath) +
                                  " is not being found -- Program Halting! Error 1");
            report += "\a\n";
            return 1;
        }
        if (Failure failure = ReadDataLines(settingsFile, run.dataLines)) {
            return Report(failure, report);
        }
        WarnOfLoneLineFeeds(settingsFile, ShownName(run.settingsPath));
    }

    run.settings = ParseGeneratorSettings(run.dataLines);
    if (!argument) run.settings.hasBorder = false;
    run.frame = PrepareFrame(run.settings);

    TextReader input;
    if (int error = OpenTextReader(input, run.settings.inputFile)) {
        return Report({error, kPlaceGenOpenInput}, report);
    }
    TextWriter screen;  // an unfinished screen file is removed, the old one kept
    if (int error = CreateTextWriter(screen, run.settings.outputFile)) {
        return Report({error, kPlaceGenCreateScreen}, report);
    }
    ShowAsGlyphsOnTerminal(screen);

    std::string out(kClearCode);
    out += "\r\n";
    WriteOpening(run.frame, out);
    if (int error = WriteText(screen, out)) return Report({error, kPlaceGenWriteOpening}, report);

    if (Failure failure = WriteBody(run.frame, input, screen, run.settings.inputFile)) {
        return Report(failure, report);
    }
    CloseTextReader(input);

    out.clear();
    WriteClosing(run.frame, out);
    if (int error = WriteText(screen, out)) return Report({error, kPlaceGenWriteClosing}, report);
    if (int error = CommitTextWriter(screen)) return Report({error, kPlaceGenCommitScreen}, report);
    return 0;
}

}  // namespace tack
