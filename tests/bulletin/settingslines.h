// The lines of settings files as the tests spell them out: the four comment
// lines that both writers put first and the example NEWS batch (whole files
// are joined with support/text.h's CrLfLines).
#pragma once

#include <string>
#include <vector>

#include "bulletin/settingsfile.h"

namespace tack::testing {

inline const std::vector<std::string> kSettingsComments = {
    "; Use the \";\" to Comment out Lines.  Place the  \";\" at the beginning",
    "; of a line to Comment the entire Line.  If placed after a Command",
    "; the rest of the line will be commented out.",
    ";",
};

// The four comment lines, then the data lines.
inline std::vector<std::string> SettingsLines(const std::vector<std::string>& dataLines) {
    std::vector<std::string> lines = kSettingsComments;
    lines.insert(lines.end(), dataLines.begin(), dataLines.end());
    return lines;
}

// The example batch NEWS: a double border in @1E@, text in @1F@, NEWS.TXT
// shaped into NEWS.SCR with its lines centred, and the given title; a footer
// (none when empty) and a questionnaire as given.
inline BatchSettings NewsBatch(const std::string& title, const std::string& footer = "",
                               bool questionnaire = false) {
    BatchSettings settings;
    settings.hasBorder = true;
    settings.borderStyle = 'D';
    settings.borderColorOn = true;
    settings.borderColor = "@1E@";
    settings.textColorOn = true;
    settings.textColor = "@1F@";
    settings.inputFile = "NEWS.TXT";
    settings.outputFile = "NEWS.SCR";
    settings.justifyOn = true;
    settings.justification = 'C';
    settings.hasTitle = true;
    settings.title = title;
    settings.footer = footer;
    settings.isQuestionnaire = questionnaire;
    return settings;
}

// NEWS.DAT for NewsBatch as the creator writes it, spelled out line by line.
inline std::vector<std::string> CreatorNewsFile(const std::string& title,
                                                const std::string& footer = "",
                                                bool questionnaire = false) {
    return SettingsLines({
        "/BD;  Yes We have a Border",
        "/C; yes we want color",
        "@1E@; This is the color for border",
        "/C; yes we want color",
        "@1F@; This is the color for text inside border",
        "NEWS.TXT; File to read in",
        "NEWS.SCR; File to create",
        "/C; Special Handling of Lines Chosen",
        "/T" + title + "; Yes we want a title",
        footer.empty() ? " ; No Ending For the Bulletin" : footer + "; An Ending For the Bulletin",
        questionnaire ? "Y; Yes This is a Questionaire" : "N; No This is Not a Questionaire",
    });
}

}  // namespace tack::testing
