#include "gen/shaping.h"

#include "shared/screenutil.h"

namespace tack {
namespace {

void DropTrailingBlanks(std::string& line) {
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == ' ') --end;
    line.resize(end);
}

// The first step of every shaping: everything after the 70th character goes.
// (Filling up with blanks first would change nothing that the later steps
// keep, since they drop trailing blanks.)
void CutToWidth(std::string& line) {
    if (line.size() > kLineWidth) line.resize(kLineWidth);
}

}  // namespace

void FitLine(std::string& line) { line.resize(kLineWidth, ' '); }

void CentreLine(std::string& line) {
    CutToWidth(line);
    StripLeading(line);
    DropTrailingBlanks(line);
    line.insert(0, (kLineWidth - line.size()) / 2, ' ');
    FitLine(line);
}

void RightAlignLine(std::string& line) {
    CutToWidth(line);
    DropTrailingBlanks(line);
    line.insert(0, kLineWidth - line.size(), ' ');
}

}  // namespace tack
