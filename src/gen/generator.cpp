#include "gen/generator.h"

#include <cstdlib>
#include <string_view>

#include "bulletin/screencodes.h"
#include "platform/cp437.h"
#include "platform/owners.h"
#include "platform/paths.h"
#include "platform/programtext.h"
#include "platform/textfile.h"

namespace tack {
namespace {

int Report(const Failure& failure, std::string& report) {
    if (!failure.message.empty()) report += Cp437ToUtf8(failure.message) + "\n";
    report += RuntimeErrorText(failure);
    report += '\n';
    return failure.code;
}

// Lines ended by LF alone read as one line, as the rules say; the user is told
// on standard error at once, before a lost input name leaves the run reading
// the terminal. True once told.
bool WarnOfLoneLineFeeds(const TextReader& reader, std::string_view name) {
    if (!reader.loneLineFeed) return false;
    std::string text(name.empty() ? std::string_view("standard input") : name);
    text += ": lines end with LF only; this system ends lines with CR LF (convert with unix2dos)";
    Complain("tackgen", Cp437ToUtf8(text));
    return true;
}

// Set to 1, root runs the batches of other users and those that others can
// change, as any other user does.
constexpr const char* kTrustBatches = "TACK_TRUST_BATCHES";

// A word as a shell takes it back: in single quotes unless it needs none.
std::string ShellWord(std::string_view word) {
    constexpr std::string_view kPlain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./:@%+,=-";
    if (!word.empty() && word.find_first_not_of(kPlain) == std::string_view::npos) {
        return std::string(word);
    }
    std::string quoted = "'";
    for (char character : word) {
        if (character == '\'') {
            quoted += "'\\''";
        } else {
            quoted += character;
        }
    }
    return quoted + "'";
}

// A settings file names the files the generator reads and writes, so run as
// root, another user's batch (or one that others can change) would let that
// user steer root. It is refused, with the way to run it instead, unless the
// sysop trusts such batches.
Failure RefuseForeignBatch(const TextReader& settingsFile,
                           const std::optional<std::string>& argument) {
    if (CurrentUser() != 0) return {};
    const char* trusted = std::getenv(kTrustBatches);
    if (trusted != nullptr && std::string_view(trusted) == "1") return {};
    FileOwnership ownership = OwnershipOf(settingsFile.fd);
    if (!ownership.known || (ownership.owner == 0 && !ownership.othersMayWrite)) return {};
    const std::string file = ShownName(settingsFile.path);
    std::string command = "tackgen";
    if (argument) command.append(" ").append(ShellWord(FromFsName(*argument)));
    std::string text = "tackgen: " + file;
    if (ownership.owner != 0) {
        const std::string owner = FromFsName(UserName(ownership.owner));
        text += " belongs to " + owner +
                ": run as root, tackgen does not run another user's batch, which names the"
                " files it reads and writes. Run it as its owner: ";
        text += HasUserName(ownership.owner)
                    ? "runuser -u " + ShellWord(owner) + " -- " + command
                    : "setpriv --reuid=" + owner + " --regid=" + std::to_string(ownership.group) +
                          " --clear-groups -- " + command;
    } else {
        text +=
            " can be changed by others: run as root, tackgen does not run a batch that"
            " others can change, which names the files it reads and writes. Make it"
            " root's alone: chmod go-w " +
            ShellWord(file);
    }
    text += std::string(" (") + kTrustBatches + "=1 trusts every batch).";
    return {kErrorAccessDenied, kPlaceGenTrustSettings, text};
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
        if (Failure refused = RefuseForeignBatch(settingsFile, argument)) {
            return Report(refused, report);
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
        return Report({error, kPlaceGenCreateScreen, screen.refusal}, report);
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
