/*
 * Converts between a list's entries and the bytes of its list file, with one fixed-width line per
 * entry. Writing ends each line with CR LF; reading accepts CR, LF or CR LF and always returns
 * exactly `count` entries.
 */
#include "lists/ListFile.h"

#include "lists/ListModel.h"

namespace lists {

std::string FormatListFile(const std::vector<std::string>& entries) {
    std::string bytes;
    bytes.reserve(entries.size() * (kEntryWidth + 2));
    for (const std::string& entry : entries) bytes += FitEntry(entry) + "\r\n";
    return bytes;
}

std::vector<std::string> ParseListFile(std::string_view bytes, std::size_t count) {
    const std::size_t nul = bytes.find('\0');
    // Everything from the first NUL byte on is read as though the file ended there.
    if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);

    std::vector<std::string> entries;
    entries.reserve(count);
    std::size_t pos = 0;
    while (entries.size() < count && pos < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            entries.push_back(FitEntry(std::string(bytes.substr(pos))));
            break;
        }
        entries.push_back(FitEntry(std::string(bytes.substr(pos, end - pos))));
        pos = end + 1;
        // CR directly followed by LF is one line end; a lone CR or LF ends a line too, so LF LF
        // yields an empty entry.
        if (bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
    // Missing lines become full-width blank entries; lines past `count` are never read.
    entries.resize(count, std::string(kEntryWidth, ' '));
    return entries;
}

}  // namespace lists
