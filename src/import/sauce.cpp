/*
 * Splits a file into its art and the metadata behind it, working only on bytes the caller has
 * already read. FindArtExtent cuts the last 128 bytes off the tail, ReadSauceRecord decodes them
 * at fixed offsets through Field and Little, and CommentBlockSize then tells how far in front of
 * the record to look for comment lines. The remaining functions interpret a decoded record on
 * demand and keep no state.
 */
#include "import/sauce.h"

namespace tack {

namespace {

constexpr std::string_view kSauceId = "SAUCE00";

// Reads count bytes, lowest first, by walking from the last to the first: bytes 0x50 0x01 give
// 0x01, then 0x0150, which is 336. The caller must make sure that at + count lies within bytes.
std::uint32_t Little(std::string_view bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        // The cast keeps a byte of 0x80 or more from turning negative where char is signed, which
        // would set all the higher bits.
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// A text field without the blanks and zeros that pad it (and, for a name
// written by a C program, whatever follows its ending zero).
std::string Field(std::string_view bytes, std::size_t at, std::size_t size, bool stopAtZero) {
    std::string_view field = bytes.substr(at, size);
    if (stopAtZero) field = field.substr(0, field.find('\0'));
    // The explicit length 2 keeps the zero in the set, as a plain literal would end at it. A field
    // of nothing but padding gives npos and so an empty string.
    std::size_t end = field.find_last_not_of(std::string_view(" \0", 2));
    return std::string(field.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

}  // namespace

bool IsCharacterArt(const SauceRecord& sauce) { return sauce.dataType == 1 && sauce.fileType <= 2; }

int SauceWidth(const SauceRecord& sauce) { return IsCharacterArt(sauce) ? sauce.typeInfo[0] : 0; }

bool SauceIceColours(const SauceRecord& sauce) {
    return IsCharacterArt(sauce) && (sauce.flags & 0x01) != 0;
}

LetterSpacing SauceLetterSpacing(const SauceRecord& sauce) {
    if (!IsCharacterArt(sauce)) return LetterSpacing::kLegacy;
    // Bits 1 and 2 hold the spacing: flags 0x05 gives 2, nine pixels, while its bit 0 separately
    // turns iCE colours on.
    switch ((sauce.flags >> 1) & 0x03) {
        case 0:
            return LetterSpacing::kLegacy;
        case 1:
            return LetterSpacing::kEightPixels;
        case 2:
            return LetterSpacing::kNinePixels;
        default:
            return LetterSpacing::kUnknown;
    }
}

AspectRatio SauceAspectRatio(const SauceRecord& sauce) {
    if (!IsCharacterArt(sauce)) return AspectRatio::kLegacy;
    switch ((sauce.flags >> 3) & 0x03) {
        case 0:
            return AspectRatio::kLegacy;
        case 1:
            return AspectRatio::kStretched;
        case 2:
            return AspectRatio::kSquare;
        default:
            return AspectRatio::kUnknown;
    }
}

bool IsCodePage437Font(std::string_view font) {
    if (font.empty()) return true;
    for (std::string_view name : {"IBM VGA", "IBM VGA50", "IBM VGA25G", "IBM EGA", "IBM EGA43"}) {
        if (font == name) return true;
        if (font.size() == name.size() + 4 && font.substr(0, name.size()) == name &&
            font.substr(name.size()) == " 437") {
            return true;
        }
    }
    return false;
}

std::optional<SauceRecord> ReadSauceRecord(std::string_view last128) {
    // The size is checked first because the fixed offsets below run up to byte 128 (106 + 22).
    if (last128.size() != kSauceSize || last128.substr(0, kSauceId.size()) != kSauceId) {
        return std::nullopt;
    }
    SauceRecord sauce;
    sauce.title = Field(last128, 7, 35, false);
    sauce.author = Field(last128, 42, 20, false);
    sauce.group = Field(last128, 62, 20, false);
    sauce.date = Field(last128, 82, 8, false);
    sauce.fileSize = Little(last128, 90, 4);
    sauce.dataType = static_cast<std::uint8_t>(last128[94]);
    sauce.fileType = static_cast<std::uint8_t>(last128[95]);
    for (int i = 0; i < 4; ++i) {
        sauce.typeInfo[i] =
            static_cast<std::uint16_t>(Little(last128, 96 + 2 * static_cast<std::size_t>(i), 2));
    }
    sauce.commentLines = static_cast<std::uint8_t>(last128[104]);
    sauce.flags = static_cast<std::uint8_t>(last128[105]);
    sauce.font = Field(last128, 106, 22, true);
    return sauce;
}

std::size_t CommentBlockSize(const SauceRecord& sauce) {
    return sauce.commentLines == 0 ? 0 : kCommentId.size() + kCommentLineSize * sauce.commentLines;
}

ArtExtent FindArtExtent(std::string_view tail, std::uint64_t fileSize) {
    ArtExtent extent;
    extent.metaStart = fileSize;
    if (tail.size() < kSauceSize || fileSize < kSauceSize) return extent;
    extent.sauce = ReadSauceRecord(tail.substr(tail.size() - kSauceSize));
    if (!extent.sauce) return extent;
    extent.metaStart = fileSize - kSauceSize;
    // The comment block counts only where it stands, right in front of the record.
    std::size_t block = CommentBlockSize(*extent.sauce);
    // Both sizes must cover the block, or the unsigned subtractions would wrap. If not, the art
    // still ends at the record and comments stays empty.
    if (block != 0 && tail.size() >= kSauceSize + block && extent.metaStart >= block) {
        std::string_view lines = tail.substr(tail.size() - kSauceSize - block, block);
        if (lines.substr(0, kCommentId.size()) == kCommentId) {
            extent.metaStart -= block;
            // The block is 5 + 64 x lines, so each step finds a whole line: with two lines, at is
            // 5, then 69, and stops at 133.
            for (std::size_t at = kCommentId.size(); at < block; at += kCommentLineSize) {
                extent.sauce->comments.push_back(Field(lines, at, kCommentLineSize, false));
            }
        }
    }
    return extent;
}

}  // namespace tack
