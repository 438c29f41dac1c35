#include "gen/shaping.h"

#include "shared/screenutil.h"

namespace tack {
namespace {

void DropTrailingBlanks(std::string& line) {
    std::size_t last = line.find_last_not_of(' ');
    line.erase(last == std::string::npos ? 0 : last + 1);
}

}  // namespace

void FitLine(std::string& line) { line.resize(kLineWidth, ' '); }

void CentreLine(std::string& line) {
    FitLine(line);
    StripLeading(line);
    DropTrailingBlanks(line);
    line.insert(0, (kLineWidth - line.size()) / 2, ' ');
    FitLine(line);
}

void RightAlignLine(std::string& line) {
    FitLine(line);
    DropTrailingBlanks(line);
    line.insert(0, kLineWidth - line.size(), ' ');
}

}  // namespace tack
