/*
 * Maps instrument register numbers to a list and entry, and turns entry text into register data
 * and back. Register data is the text reversed; addresses get "000" in front before the reversal.
 */
#include "instrument/RegisterMap.h"

#include <algorithm>

namespace instrument {

namespace {

struct RegisterRange {
    std::uint16_t first;
    std::uint16_t last;
    int list;
};

// The ranges are inclusive and do not overlap. The first register of each range is entry 0.
constexpr RegisterRange kRanges[] = {
    {40, 47, kAddressList},    {48, 146, kPlantList},     {147, 218, kTrailerList},
    {219, 226, kFriendlyList}, {227, 234, kExaminerList}, {235, 250, kSiteList},
    {251, 254, kBrakeList},    {255, 255, kCompanyList},
};

std::string Reversed(std::string_view text) {
    return {text.rbegin(), text.rend()};
}

std::string Fitted(std::string_view text, std::size_t width) {
    std::string fitted(text.substr(0, width));
    fitted.resize(width, ' ');
    return fitted;
}

}  // namespace

// Register 150 falls in 147 to 218, so it gives trailer list entry 3. Registers outside 40 to 255
// give nothing.
std::optional<RegisterEntry> EntryOfRegister(std::uint16_t reg) {
    for (const RegisterRange& range : kRanges)
        if (reg >= range.first && reg <= range.last) return RegisterEntry{range.list, reg - range.first};
    return std::nullopt;
}

bool IsAddressRegister(std::uint16_t reg) {
    return reg >= 40 && reg <= 47;
}

std::string EncodeEntry(std::string_view text) {
    return Reversed(Fitted(text, kRegisterWidth));
}

// Reversing "000" + text puts the zeros at the end of the data, so DecodeAddress gets the text
// back from its first kAddressWidth characters.
std::string EncodeAddress(std::string_view text) {
    return Reversed("000" + Fitted(text, kAddressWidth));
}

// Padding spaces from EncodeEntry stay in the result.
std::string DecodeEntry(std::string_view data) {
    return Reversed(data);
}

std::string DecodeAddress(std::string_view data) {
    return Reversed(data.substr(0, kAddressWidth));
}

}  // namespace instrument
