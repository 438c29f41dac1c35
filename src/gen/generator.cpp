#include "gen/generator.h"

#include "gen/shaping.h"
#include "shared/cp437.h"
#include "shared/paths.h"
#include "shared/textfile.h"

namespace tack {
namespace {

constexpr std::uint16_t kGenSegment = 0x0003;
constexpr ErrorPlace kPlaceOpenInput{kGenSegment, 0x0010};
constexpr ErrorPlace kPlaceCreateScreen{kGenSegment, 0x0018};
constexpr ErrorPlace kPlaceReadInput{kGenSegment, 0x0020};
constexpr ErrorPlace kPlaceWriteOpening{kGenSegment, 0x0028};
constexpr ErrorPlace kPlaceWriteBody{kGenSegment, 0x0030};
constexpr ErrorPlace kPlaceWriteClosing{kGenSegment, 0x0038};
constexpr ErrorPlace kPlaceCommitScreen{kGenSegment, 0x0040};

int Report(const Failure& failure, std::string& report) {
    report += RuntimeErrorText(failure);
    report += '\n';
    return failure.code;
}

void ShapeLine(const BatchSettings& settings, std::string& line) {
    if (settings.justifyOn && settings.justification == 'C') {
        CentreLine(line);
    } else if (settings.justifyOn && settings.justification == 'R') {
        RightAlignLine(line);
    } else {
        FitLine(line);
    }
}

}  // namespace

FsPath SettingsPathFor(std::string_view argument) {
    std::string path = ExpandPath(ArgumentPath(argument)).bytes;
    // A name that ends in a directory separator (the empty name among them)
    // keeps it, so the settings file is ".DAT" inside that directory.
    bool namesDirectory = argument.empty() || argument.back() == '/' || argument.back() == '\\';
    if (namesDirectory && path.back() != '/') path += '/';
    path.erase(std::min(path.find('.'), path.size()));
    return FsPath{path + ".DAT"};
}

int RunGenerator(const std::optional<std::string>& argument, std::string& report) {
    GeneratorRun run;
    run.settingsPath = SettingsPathFor(argument.value_or(std::string()));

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
    }

    run.settings = ParseGeneratorSettings(run.dataLines);
    if (!argument) run.settings.hasBorder = false;
    run.frame = PrepareFrame(run.settings);

    TextReader input;
    if (int error = OpenTextReader(input, run.settings.inputFile)) {
        return Report({error, kPlaceOpenInput}, report);
    }
    TextWriter screen;  // an unfinished screen file is removed, the old one kept
    if (int error = CreateTextWriter(screen, run.settings.outputFile)) {
        return Report({error, kPlaceCreateScreen}, report);
    }
    ShowAsGlyphsOnTerminal(screen);

    std::string out = "@CLS@\r\n";
    WriteOpening(run.frame, out);
    if (int error = WriteText(screen, out)) return Report({error, kPlaceWriteOpening}, report);

    std::string line;
    for (;;) {
        ReadStatus status = ReadTextLine(input, line);
        if (status == ReadStatus::kEnd) break;
        if (status == ReadStatus::kFailed) return Report({input.error, kPlaceReadInput}, report);
        ShapeLine(run.settings, line);
        out.clear();
        WriteBodyLine(run.frame, line, out);
        if (int error = WriteText(screen, out)) return Report({error, kPlaceWriteBody}, report);
    }
    CloseTextReader(input);

    out.clear();
    WriteClosing(run.frame, out);
    if (int error = WriteText(screen, out)) return Report({error, kPlaceWriteClosing}, report);
    if (int error = CommitTextWriter(screen)) return Report({error, kPlaceCommitScreen}, report);
    return 0;
}

}  // namespace tack
