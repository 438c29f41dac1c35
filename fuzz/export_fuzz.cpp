// The export's text forms on any screen file: its pages taken as the viewer
// shows them (the last one is the viewer's own last screen), then written as
// ANSI art, UTF-8 text and a web page, each read back here:
// - the ANSI form holds no byte an ANSI reader would act on but its own SGR
//   colour sequences, CR LF, and the saved and restored cursor around the
//   80th character of a full row (bytes 128 to 159 are code page 437 glyphs
//   there, as the form is code page 437); every row ends with CR LF;
// - the UTF-8 form is valid UTF-8 holding no control but its own SGR colour
//   sequences and LF, and no C1 code; read back it gives every page, cell for
//   cell (a blank glyph only its background and blink), both where 90-97 are
//   the colours 8-15 and where they are bold and 30-37 (the Linux console);
// - the web page is valid UTF-8, its title and its cells hold no markup from
//   the file (only the page's own tags, and the entities of &, <, > and "),
//   and read back it gives every page, cell for cell, and the title;
// - the SAUCE record after the ANSI form is the 128 bytes of its layout after
//   the end-of-file mark, describing that form: its title, date, size, rows
//   and width.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/htmlform.h"
#include "export/pages.h"
#include "export/textforms.h"
#include "fuzz_input.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/textfile.h"
#include "support/colours.h"
#include "view/viewer.h"

namespace {

using namespace tack;
using fuzz::Fail;
using fuzz::Planted;

std::string Where(std::size_t page, int column, int row) {
    return " on page " + std::to_string(page + 1) + " at column " + std::to_string(column) +
           ", row " + std::to_string(row);
}

// The SGR parameters of "ESC [ ... m" at bytes[at]; false when there is no such sequence there.
bool ReadSgr(std::string_view bytes, std::size_t& at, std::vector<int>& numbers) {
    if (bytes.substr(at, 2) != "\x1b[") return false;
    std::size_t end = at + 2;
    numbers.assign(1, 0);
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
        if (bytes[end] == ';') {
            numbers.push_back(0);
        } else if (numbers.back() < 1000) {
            numbers.back() = numbers.back() * 10 + (bytes[end] - '0');
        }
        ++end;
    }
    if (end >= bytes.size() || bytes[end] != 'm') return false;
    at = end + 1;
    return true;
}

void CheckAnsiForm(std::string_view ansi, std::size_t pageCount) {
    if (ansi.substr(0, 4) != "\x1b[0m") Fail("the ANSI form does not start with a reset");
    std::vector<int> numbers;
    std::size_t lineEnds = 0;
    for (std::size_t at = 0; at < ansi.size();) {
        auto byte = static_cast<unsigned char>(ansi[at]);
        if (byte == 0x1B && ansi.substr(at, kAnsiSaveCursor.size()) == kAnsiSaveCursor) {
            // One character in column 80, the cursor restored, the row's end.
            at += kAnsiSaveCursor.size() + 1;
            if (at > ansi.size()) Fail("the ANSI form saves the cursor for no character");
            auto last = static_cast<unsigned char>(ansi[at - 1]);
            if (last == 0 || (last >= 7 && last <= 10) || last == 13 || last == 26 || last == 27) {
                Fail("the ANSI form holds control byte " + std::to_string(last) + " in column 80");
            }
            if (ansi.substr(at, kAnsiRestoreCursor.size()) != kAnsiRestoreCursor) {
                Fail("the ANSI form saves the cursor and does not restore it");
            }
            at += kAnsiRestoreCursor.size();
            if (ansi.substr(at, 4) == "\x1b[0m") at += 4;
            if (ansi.substr(at, 2) != "\r\n") Fail("a full row of the ANSI form has no line end");
            continue;
        }
        if (byte == 0x1B) {
            if (!ReadSgr(ansi, at, numbers)) Fail("the ANSI form holds an escape of another kind");
            for (int number : numbers) {
                bool own = number == 0 || number == 1 || number == 5 ||
                           (number >= 30 && number <= 37) || (number >= 40 && number <= 47);
                if (!own) Fail("the ANSI form sets SGR " + std::to_string(number));
            }
            continue;
        }
        if (byte == '\r') {
            if (ansi.substr(at, 2) != "\r\n") Fail("the ANSI form holds a CR without its LF");
            at += 2;
            ++lineEnds;
            continue;
        }
        // What an ANSI reader acts on: NUL, BEL, BS, TAB, LF, CR, Ctrl-Z and Esc.
        if (byte == 0 || byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 26) {
            Fail("the ANSI form holds control byte " + std::to_string(byte));
        }
        ++at;
    }
    if (lineEnds != pageCount * kScreenRows) Fail("a row of the ANSI form has no line end");
}

bool IsBlankCode(std::uint8_t character) {
    return character == 0 || character == ' ' || character == 255;
}

// A cell read back against the page: its glyph (0 and 32 both show as a
// blank), its colours, and for a blank glyph only the background and blink
// (only the background where blinkOfBlanks is false: a blank blinks unseen).
void CheckCell(const Pages& pages, std::size_t page, int column, int row, int code,
               std::uint8_t attribute, const char* form, bool blinkOfBlanks = true) {
    const Cell& expected = pages[page][(row - 1) * kScreenColumns + column - 1];
    bool sameGlyph = code == expected.character || (code == ' ' && expected.character == 0);
    if (!sameGlyph) Fail(std::string(form) + ": glyph differs" + Where(page, column, row));
    std::uint8_t blankMask = blinkOfBlanks ? 0xF0 : 0x70;
    std::uint8_t mask = IsBlankCode(expected.character) ? blankMask : 0xFF;
    if ((attribute & mask) != (expected.attribute & mask)) {
        Fail(std::string(form) + ": colours differ" + Where(page, column, row));
    }
}

// The next UTF-8 character of text at at, as a code page 437 code.
int NextCode(std::string_view text, std::size_t& at) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    }
    at += length;
    return Cp437FromCodePoint(codePoint);
}

void CheckUtf8Form(std::string_view utf8, const Pages& pages) {
    if (!fuzz::IsUtf8(utf8)) Fail("the UTF-8 form is not valid UTF-8");
    std::size_t at = 0;
    std::vector<int> numbers;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        for (int row = 1; row <= kScreenRows; ++row) {
            std::uint8_t attribute = kStartAttribute;
            // As the Linux console reads the codes: 90-97 are bold and 30-37,
            // bold lasts until 0 or 22 and shows bright.
            std::uint8_t console = kStartAttribute;
            bool bold = false;
            int column = 1;
            for (;;) {
                if (at >= utf8.size()) Fail("the UTF-8 form ends before its last row");
                if (utf8[at] == '\n') {
                    ++at;
                    break;
                }
                if (utf8[at] == '\x1b') {
                    if (!ReadSgr(utf8, at, numbers)) {
                        Fail("the UTF-8 form holds an escape of another kind");
                    }
                    for (int number : numbers) {
                        if (number == 0) {
                            attribute = kStartAttribute;
                            bold = false;
                        } else if (number == 5) {
                            attribute |= 0x80;
                        } else if (number == 25) {
                            attribute &= 0x7F;
                        } else if (number == 22) {
                            bold = false;
                        } else if ((number >= 30 && number <= 37) ||
                                   (number >= 90 && number <= 97)) {
                            int colour = PcColourOfSgr(number % 10) + (number >= 90 ? 8 : 0);
                            attribute = static_cast<std::uint8_t>((attribute & 0xF0) | colour);
                            bold = bold || number >= 90;
                        } else if (number >= 40 && number <= 47) {
                            attribute = static_cast<std::uint8_t>((attribute & 0x8F) |
                                                                  PcColourOfSgr(number % 10) << 4);
                        } else {
                            Fail("the UTF-8 form sets SGR " + std::to_string(number));
                        }
                    }
                    console = static_cast<std::uint8_t>((attribute & 0xF7) | (bold ? 0x08 : 0));
                    continue;
                }
                auto byte = static_cast<unsigned char>(utf8[at]);
                if (byte < 0x20 || byte == 0x7F) {
                    Fail("the UTF-8 form holds control byte " + std::to_string(byte));
                }
                if (byte == 0xC2 && static_cast<unsigned char>(utf8[at + 1]) <= 0x9F) {
                    Fail("the UTF-8 form holds a C1 control");
                }
                if (column > kScreenColumns) Fail("the UTF-8 form has a row over 80 columns");
                int code = NextCode(utf8, at);
                if (code < 0) Fail("the UTF-8 form holds a character code page 437 has not");
                CheckCell(pages, page, column, row, code, attribute, "UTF-8 form");
                CheckCell(pages, page, column, row, code, console,
                          "UTF-8 form on the Linux console");
                ++column;
            }
            if (attribute != kStartAttribute) Fail("the UTF-8 form ends a row in colour");
            // The rest of the row was left out: blanks on black.
            for (; column <= kScreenColumns; ++column) {
                CheckCell(pages, page, column, row, ' ', kStartAttribute, "UTF-8 form");
            }
        }
    }
    if (at != utf8.size()) Fail("the UTF-8 form goes on after its last page");
}

// The text of the web page between its tags, entities read back.
std::string Unescaped(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '<' || text[at] == '>') Fail("the web page holds markup from the file");
        if (text[at] != '&') {
            out += text[at++];
            continue;
        }
        bool known = false;
        for (auto [entity, character] : {std::pair{"&amp;", '&'}, std::pair{"&lt;", '<'},
                                         std::pair{"&gt;", '>'}, std::pair{"&quot;", '"'}}) {
            if (text.substr(at, std::string_view(entity).size()) == entity) {
                out += character;
                at += std::string_view(entity).size();
                known = true;
                break;
            }
        }
        if (!known) Fail("the web page holds an entity of its own making");
    }
    return out;
}

// The code of the cell at the front of a run: a glyph boxed in <i>, an
// entity, or a character as it is; anything else is markup from the file.
int NextCellCode(std::string_view& run) {
    bool boxed = run.substr(0, 3) == "<i>";
    if (boxed) run.remove_prefix(3);
    if (run.empty()) Fail("a run of the web page ends inside a cell");
    int code;
    if (run[0] == '<' || run[0] == '>') Fail("the web page holds markup from the file");
    if (run[0] == '&') {
        std::size_t end = run.find(';');
        if (end == std::string_view::npos) Fail("the web page holds a lone &");
        std::string character = Unescaped(run.substr(0, end + 1));
        code = static_cast<unsigned char>(character[0]);
        run.remove_prefix(end + 1);
    } else {
        std::size_t at = 0;
        code = NextCode(run, at);
        if (code < 0) Fail("the web page holds a character code page 437 has not");
        run.remove_prefix(at);
    }
    if (boxed && run.substr(0, 4) != "</i>") {
        Fail("a glyph box of the web page holds more than a glyph");
    }
    if (boxed) run.remove_prefix(4);
    return code;
}

bool Take(std::string_view& html, std::string_view part) {
    if (html.substr(0, part.size()) != part) return false;
    html.remove_prefix(part.size());
    return true;
}

// The decimal number at the start of html, taken off; 0 when there is none.
int ReadNumber(std::string_view& html) {
    int number = 0;
    while (!html.empty() && html[0] >= '0' && html[0] <= '9' && number < 1000) {
        number = number * 10 + (html[0] - '0');
        html.remove_prefix(1);
    }
    return number;
}

void Expect(std::string_view& html, std::string_view part, const char* what) {
    if (!Take(html, part)) Fail(std::string("the web page lacks ") + what);
}

// The two hexadecimal digits of an attribute class at the start of html, taken off.
int ReadAttribute(std::string_view& html) {
    int value = 0;
    for (int digit = 0; digit < 2; ++digit) {
        if (html.empty()) Fail("the web page ends in a class");
        char c = html[0];
        int nibble = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (nibble < 0) Fail("an attribute class that is not hexadecimal");
        value = value * 16 + nibble;
        html.remove_prefix(1);
    }
    return value;
}

// The cells of a run (its text up to the next tag of the row) against the
// page, in the run's attribute; a frame glyph's run holds only that glyph.
void CheckRunCells(std::string_view run, const Pages& pages, std::size_t page, int row, int& column,
                   std::uint8_t attribute, int frameGlyph) {
    while (!run.empty()) {
        int code = NextCellCode(run);
        if (column > kScreenColumns) Fail("the web page has a row over 80 columns");
        if (frameGlyph >= 0 && code != frameGlyph) Fail("a frame glyph's class names another code");
        // A blank joins a run of its background whatever its foreground and blink.
        CheckCell(pages, page, column, row, code, attribute, "web page", false);
        ++column;
    }
}

void CheckHtmlForm(std::string_view html, const Pages& pages, const std::string& title) {
    if (!fuzz::IsUtf8(html)) Fail("the web page is not valid UTF-8");
    std::size_t titleStart = html.find("<title>");
    std::size_t titleEnd = html.find("</title>");
    if (titleStart == std::string_view::npos || titleEnd < titleStart) {
        Fail("the web page has no title");
    }
    titleStart += 7;
    if (Unescaped(html.substr(titleStart, titleEnd - titleStart)) != Cp437ToUtf8(title)) {
        Fail("the web page's title differs from the page's");
    }
    std::size_t body = html.find("<body>\n");
    if (body == std::string_view::npos) Fail("the web page has no body");
    std::string_view rest = html.substr(body + 7);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        Expect(rest, "<div class=\"page\" id=\"page-" + std::to_string(page + 1) + "\">",
               "a page's block");
        for (int row = 1; row <= kScreenRows; ++row) {
            // A row, <div> or <div class="aXX"> with its own colours for the
            // text that stands in it outside runs.
            Expect(rest, "<div", "a row");
            std::uint8_t rowAttribute = kStartAttribute;
            bool plainRow = !Take(rest, " class=\"a");
            if (!plainRow) {
                rowAttribute = static_cast<std::uint8_t>(ReadAttribute(rest));
                Expect(rest, "\"", "the end of a row's class");
            }
            Expect(rest, ">", "the end of a row's tag");
            int column = 1;
            while (!Take(rest, "</div>\n")) {
                std::size_t tag = std::min(rest.find("<b class=\"a"), rest.find("</div>\n"));
                if (tag == std::string_view::npos) Fail("a row without its end");
                // Bare text in the row's colours; a blank row holds one blank.
                std::string_view text = rest.substr(0, tag);
                rest.remove_prefix(tag);
                bool blankRow =
                    plainRow && text == " " && column == 1 && rest.substr(0, 7) == "</div>\n";
                if (!blankRow) CheckRunCells(text, pages, page, row, column, rowAttribute, -1);
                if (!Take(rest, "<b class=\"a")) continue;
                // A run, <b class="aXX sN"> with N its cells, or of one frame
                // glyph, <b class="aXX sN xC"> with C its code.
                auto attribute = static_cast<std::uint8_t>(ReadAttribute(rest));
                Expect(rest, " s", "a run's length");
                int count = ReadNumber(rest);
                int frameGlyph = Take(rest, " x") ? ReadNumber(rest) : -1;
                Expect(rest, "\">", "the end of a run's tag");
                std::size_t end = rest.find("</b>");
                if (end == std::string_view::npos) Fail("a run without its end");
                int first = column;
                CheckRunCells(rest.substr(0, end), pages, page, row, column, attribute, frameGlyph);
                rest.remove_prefix(end + 4);
                if (column - first != count) {
                    Fail("a run's length differs from its cells" + Where(page, column, row));
                }
            }
            // The rest of the row was left out: blanks on the page's black.
            for (; column <= kScreenColumns; ++column) {
                const Cell& expected = pages[page][(row - 1) * kScreenColumns + column - 1];
                if (!IsBlankCode(expected.character) || (expected.attribute & 0x70) != 0) {
                    Fail("web page: a cell left out shows" + Where(page, column, row));
                }
            }
        }
        Expect(rest, "</div>\n", "the end of a page");
    }
    if (rest != "</body>\n</html>\n") Fail("the web page goes on after its last page");
}

// The little-endian number of the record's bytes at at.
std::uint32_t SauceNumber(std::string_view record, std::size_t at, std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(record[at + i]);
    }
    return value;
}

// The record read back field by field, by the layout's offsets.
void CheckSauceRecord(std::string_view record, const std::string& title, std::size_t dataSize,
                      std::size_t pageCount) {
    constexpr std::string_view kDate = "20261222";
    if (record.size() != 129) Fail("the SAUCE record is not 129 bytes");
    if (record.substr(0, 8) != "\x1aSAUCE00") Fail("the SAUCE record's start is wrong");
    std::string titleField = title.substr(0, 35);
    titleField.resize(35, ' ');
    if (record.substr(8, 35) != titleField) Fail("the SAUCE title is not the page's");
    if (record.substr(43, 40) != std::string(40, ' ')) Fail("the SAUCE author or group not blank");
    if (record.substr(83, 8) != kDate) Fail("the SAUCE date is wrong");
    if (SauceNumber(record, 91, 4) != dataSize) Fail("the SAUCE size is not the ANSI form's");
    if (record[95] != 1 || record[96] != 1) Fail("the SAUCE record is not of ANSI art");
    if (SauceNumber(record, 97, 2) != 80) Fail("the SAUCE width is not 80");
    std::size_t rows = std::min<std::size_t>(pageCount * 25, 0xFFFF);
    if (SauceNumber(record, 99, 2) != rows) Fail("the SAUCE rows are not the pages'");
    if (SauceNumber(record, 101, 4) != 0 || record[105] != 0) Fail("SAUCE fields not zero");
    std::string font("IBM VGA");
    font.resize(22, '\0');
    if (record.substr(107) != font) Fail("the SAUCE font is wrong");
}

}  // namespace

// The first byte: bit 0 keeps "PAUSE " on the pages taken at a pause. The
// rest is the screen file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    PageOptions options;
    options.withPrompt = (data[0] & 1) != 0;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    static TextReader reader;
    AttachTextReader(reader, fuzz::FileWithBytes(bytes));
    Pages pages;
    if (TakePages(reader, options, pages)) Fail("taking the pages failed on an ordinary file");
    if (pages.empty()) Fail("no page taken");

    // The last page is the screen the viewer leaves, given a key at every pause.
    static Console viewed;
    viewed = Console{};
    viewed.pendingKeys.assign(bytes.size() / 2 + 2, 'x');
    AttachTextReader(reader, fuzz::FileWithBytes(bytes));
    try {
        if (ViewScreenFile(viewed, reader) != 0) Fail("the viewer failed on an ordinary file");
    } catch (const ProgramEnd&) {
        Fail("the viewer ran out of keys");
    }
    if (CellsOf(viewed) != pages.back()) Fail("the last page is not the viewer's last screen");

    std::string ansi = AnsiForm(pages);
    std::string utf8 = Utf8Form(pages);
    std::string title = PageTitle(pages.front());
    std::string html = HtmlForm(pages, title);
    // The planted faults: a title sequence in the ANSI form, a C1 code or a
    // wrong letter in the UTF-8 form, the file's "<" as it stands in the web page.
    std::size_t blank = ansi.find(' ');
    if (Planted("ansi-title-sequence") && blank != std::string::npos) {
        ansi.replace(blank, 1, "\x1b]0;x\a");
    }
    blank = utf8.find(' ');
    if (Planted("utf8-c1-code") && blank != std::string::npos) utf8.replace(blank, 1, "\xc2\x9b");
    // A letter of the text: an SGR sequence holds no letter but its final "m".
    std::size_t letter = utf8.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklnopqrstuvwxyz");
    if (Planted("utf8-wrong-letter") && letter != std::string::npos) utf8[letter] ^= 0x01;
    // Bright left as terminals that take 90-97 as bold keep it: no 22.
    for (std::size_t at = utf8.find("22;"); Planted("utf8-bright-kept") && at != std::string::npos;
         at = utf8.find("22;", at)) {
        utf8.erase(at, 3);
    }
    // A full row of the ANSI form whose cursor is not restored.
    std::size_t restore = ansi.find(kAnsiRestoreCursor);
    if (Planted("ansi-cursor-kept") && restore != std::string::npos) {
        ansi.erase(restore, kAnsiRestoreCursor.size());
    }
    for (std::size_t at = html.find("&lt;"); Planted("html-raw-markup") && at != std::string::npos;
         at = html.find("&lt;", at)) {
        html.replace(at, 4, "<");
    }
    CheckAnsiForm(ansi, pages.size());
    // The record as the export appends it, for the rows of every page.
    int rows = static_cast<int>(std::min<std::size_t>(pages.size() * kScreenRows, 0xFFFF));
    // The planted fault: the record counting the end-of-file mark as data.
    std::size_t dataSize = ansi.size() + (Planted("sauce-size-off") ? 1 : 0);
    std::string sauce = SauceRecord(SauceFields{title, "", "", "20261222"}, dataSize, rows);
    CheckSauceRecord(sauce, title, ansi.size(), pages.size());
    CheckUtf8Form(utf8, pages);
    CheckHtmlForm(html, pages, title);
    return 0;
}
