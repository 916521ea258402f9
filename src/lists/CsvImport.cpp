/*
 * Turns list CSV bytes into an import plan and applies it. PlanCsvImport runs ParseListCsv,
 * converts each usable row's text to 8-bit characters and sorts the rows. ApplyCsvImport then
 * stores each planned entry through StoreEntry into the grid from cellsOf, counting those stored
 * and marked. The plan changes nothing, so it can be shown first.
 */
#include "lists/CsvImport.h"

#include <algorithm>
#include <utility>

#include "lists/ListModel.h"

namespace lists {

namespace {

constexpr char kNoSuchCharacter = '\x7F';

// The code point at `i` and its length, or length 0 when the bytes there are no UTF-8.
std::pair<unsigned, std::size_t> DecodeUtf8(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    unsigned code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07u;
    } else {
        // A stray continuation byte, or a lead byte above 0xF7.
        return {lead, 0};
    }
    // A sequence cut off by the end of the text, or one holding a byte that is not a continuation
    // byte, counts as no UTF-8.
    if (i + length > text.size()) return {lead, 0};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return {lead, 0};
        code = (code << 6) | (next & 0x3Fu);
    }
    return {code, length};
}

}  // namespace

std::string EntryBytesOfUtf8(std::string_view utf8) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto [code, length] = DecodeUtf8(utf8, i);
        if (length == 0) {
            // The byte is copied as it stands and reading moves on by one, so a bad byte never
            // stops the conversion.
            bytes += utf8[i++];
            continue;
        }
        // "é" (C3 A9) becomes the single byte 0xE9. "€" (E2 82 AC) is 0x20AC, above 255, so it
        // becomes 127.
        bytes += code < 256 ? static_cast<char>(code) : kNoSuchCharacter;
        i += length;
    }
    return bytes;
}

CsvImportPlan PlanCsvImport(std::string_view bytes, const std::vector<std::size_t>& listSizes) {
    const CsvContent content = ParseListCsv(bytes, listSizes);
    CsvImportPlan plan;
    auto take = [&](const CsvEntry& row) {
        CsvImportEntry entry{row.list, row.entry, EntryBytesOfUtf8(row.text)};
        // The length is checked after conversion, so it counts characters, not UTF-8 bytes. Rows
        // that are too long still stay in entries.
        if (entry.text.size() > kEntryWidth) plan.tooLong.push_back(entry);
        plan.entries.push_back(std::move(entry));
    };
    // A problem that carries an entry is a row whose only fault is its text. All other problems
    // are rows ParseListCsv refused outright.
    for (const CsvProblem& problem : content.problems) {
        if (problem.entry)
            take(*problem.entry);  // only its text breaks the rule: cleaned as it is stored
        else
            plan.ignored.push_back(problem);
    }
    for (const CsvEntry& row : content.entries) take(row);
    // In list and entry order, as the person reads the lists.
    const auto byPlace = [](const CsvImportEntry& a, const CsvImportEntry& b) {
        return std::pair(a.list, a.entry) < std::pair(b.list, b.entry);
    };
    // ParseListCsv refuses a repeated list and entry, so no two planned entries share a place.
    std::sort(plan.entries.begin(), plan.entries.end(), byPlace);
    std::sort(plan.tooLong.begin(), plan.tooLong.end(), byPlace);
    return plan;
}

CsvImportResult ApplyCsvImport(const CsvImportPlan& plan,
                               const std::function<ListCells*(int list)>& cellsOf,
                               TCorruptBits& corruptBits) {
    CsvImportResult result;
    for (const CsvImportEntry& entry : plan.entries) {
        ListCells* cells = cellsOf(entry.list);
        // A list with no grid, or an entry past the grid's rows, is skipped and counted nowhere.
        if (cells == nullptr || entry.entry >= cells->RowCount()) continue;
        StoreEntry(*cells, corruptBits, entry.list, entry.entry, FitEntry(entry.text));
        ++result.taken;
        // Checked after StoreEntry, so this counts entries whose bit is set once stored.
        if (corruptBits.IsSet(entry.list, entry.entry)) ++result.marked;
    }
    return result;
}

}  // namespace lists
