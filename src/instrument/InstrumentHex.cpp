/*
 * Text helpers for the instrument's hex fields and 1-based field positions. Replies and
 * SequencerTables build and read frames with them.
 */
#include "instrument/InstrumentHex.h"

namespace instrument {

// Fills from the rightmost digit and drops bits that do not fit, so UpperHex(0x1234, 2) gives "34"
// and UpperHex(152, 4) gives "0098".
std::string UpperHex(unsigned value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return text;
}

// An empty field, one longer than 8 digits, or one with any non-hex character gives 0, the same as
// a field of "0".
std::uint32_t ParseHexField(std::string_view field) {
    if (field.empty() || field.size() > 8) return 0;
    std::uint32_t value = 0;
    for (const char c : field) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            return 0;
        }
        value = value << 4 | digit;
    }
    return value;
}

// The sum of the bytes, modulo 256.
std::uint8_t ByteSum(std::string_view text) {
    unsigned sum = 0;
    for (const char c : text) sum += static_cast<unsigned char>(c);
    return static_cast<std::uint8_t>(sum);
}

// Positions are 1-based and inclusive: Positions("ABCDEF", 2, 3) is "BC". A last past the end is
// cut to the end, and a bad range gives empty.
std::string_view Positions(std::string_view text, std::size_t first, std::size_t last) {
    if (first < 1 || last < first || first > text.size()) return {};
    return text.substr(first - 1, last - first + 1);
}

}  // namespace instrument
