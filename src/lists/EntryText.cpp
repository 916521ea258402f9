/*
 * Checks entry text against the instrument's rule on characters and length, and words the first
 * problem found.
 */
#include "lists/EntryText.h"

#include <cstdio>

#include "lists/CvMiscUtils.h"
#include "lists/ListModel.h"

namespace lists {

std::optional<std::string> EntryTextProblem(std::string_view text) {
    // Characters are checked before length, so "ABC!" padded past 16 characters reports character
    // 4. Positions count from 1, and length is counted in bytes.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsPrintableChar(c) && c != '!') continue;
        const std::string position = "character " + std::to_string(i + 1);
        if (c == '!') return position + " is \"!\", which the instrument cannot hold";
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(c));
        return position + " (code " + code + ") is not a printable ASCII character";
    }
    if (text.size() > kEntryWidth)
        return std::to_string(text.size()) + " characters, at most " + std::to_string(kEntryWidth) +
               " fit";
    return std::nullopt;
}

}  // namespace lists
