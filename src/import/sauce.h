// The SAUCE record that ANSI art carries after its end: the last 128 bytes of
// the file, starting "SAUCE00", with a comment block of "COMNT" and 64 bytes
// a line in front of it when the record counts comment lines. It says what
// the art is (title, author, group, date), its width in columns, and how it
// was meant to be shown (iCE colours, letter spacing, aspect ratio, font).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tack {

inline constexpr std::size_t kSauceSize = 128;
inline constexpr std::size_t kCommentLineSize = 64;
inline constexpr std::string_view kCommentId = "COMNT";

struct SauceRecord {
    // Texts as stored (code page 437), the blanks and zeros that pad them cut.
    std::string title;
    std::string author;
    std::string group;
    std::string date;            // "CCYYMMDD"
    std::uint32_t fileSize = 0;  // of the art in front of the record; 0 when unknown
    std::uint8_t dataType = 0;
    std::uint8_t fileType = 0;
    std::uint16_t typeInfo[4] = {};  // TInfo1 to TInfo4
    std::uint8_t commentLines = 0;   // lines the record counts
    std::uint8_t flags = 0;
    std::string font;                   // TInfoS: the font's name
    std::vector<std::string> comments;  // the comment block's lines, when it stands where it should
};

// Character art (DataType 1) of the ASCII, ANSi and ANSiMation kinds, for
// which TInfo1 is the width, TInfo2 the rows and the flags mean what follows.
bool IsCharacterArt(const SauceRecord& sauce);
// The width TInfo1 gives, or 0 when the record gives none.
int SauceWidth(const SauceRecord& sauce);
bool SauceIceColours(const SauceRecord& sauce);
enum class LetterSpacing { kLegacy, kEightPixels, kNinePixels, kUnknown };
enum class AspectRatio { kLegacy, kStretched, kSquare, kUnknown };
LetterSpacing SauceLetterSpacing(const SauceRecord& sauce);
AspectRatio SauceAspectRatio(const SauceRecord& sauce);
// True for an empty font name and for the IBM fonts of code page 437
// ("IBM VGA", "IBM EGA43 437", ...).
bool IsCodePage437Font(std::string_view font);

// The record in the last 128 bytes of a file, if they are one.
std::optional<SauceRecord> ReadSauceRecord(std::string_view last128);

// Where the art ends, in bytes from the start of a file of fileSize bytes.
struct ArtExtent {
    std::uint64_t metaStart =
        0;  // where the comment block (or else the record) starts; fileSize without a record
    std::optional<SauceRecord> sauce;
};
// The bytes in front of the record that a comment block may take: 5 for
// "COMNT" and 64 for each line the record counts.
std::size_t CommentBlockSize(const SauceRecord& sauce);
// The extent of the art: tail holds the file's last bytes (up to 128 plus
// the largest comment block), fileSize is the whole file's size.
ArtExtent FindArtExtent(std::string_view tail, std::uint64_t fileSize);
// How many tail bytes FindArtExtent needs at most.
inline constexpr std::size_t kLargestTail = kSauceSize + 5 + 255 * kCommentLineSize;

}  // namespace tack
