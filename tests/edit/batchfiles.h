// Helpers of the editor's in-process tests: settings shown field by field, and
// screen rows and their colours.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "bulletin/settingsfile.h"
#include "bulletin/settingslines.h"
#include "platform/console.h"
#include "support/scopedtempdir.h"

namespace tack::testing {

inline std::string CharField(char value) {
    return value == '\0' ? std::string("none") : std::string(1, value);
}

// Every field of the settings on one line, for readable comparisons.
inline std::string Describe(const BatchSettings& settings) {
    std::ostringstream out;
    out << "border " << settings.hasBorder << " " << CharField(settings.borderStyle)
        << " | borderColour " << settings.borderColorOn << " [" << settings.borderColor << "]"
        << " | textColour " << settings.textColorOn << " [" << settings.textColor << "]"
        << " | in [" << settings.inputFile << "] out [" << settings.outputFile << "]"
        << " | justify " << settings.justifyOn << " " << CharField(settings.justification)
        << " | title " << settings.hasTitle << " [" << settings.title << "]"
        << " | footer [" << settings.footer << "] | questionnaire " << settings.isQuestionnaire;
    return out.str();
}

// A screen row's 80 characters for a text that stands at column 1.
inline std::string Row(const std::string& text) {
    std::string row = text;
    row.resize(kScreenColumns, ' ');
    return row;
}

// The attributes of cells first to last (inclusive) of a row.
inline std::vector<int> Attributes(const Console& console, int row, int first, int last) {
    std::vector<int> attributes;
    for (int column = first; column <= last; ++column) {
        attributes.push_back(CellAt(console, column, row).attribute);
    }
    return attributes;
}

}  // namespace tack::testing
