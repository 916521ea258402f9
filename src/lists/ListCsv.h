#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The ID lists as one CSV file, the way a spreadsheet saves it: UTF-8, a header row
// "list,entry,text", then one row per entry with the list's name ("vehicles", "trailers",
// "conditions", "brakes", "examiner", "company"), the entry's number counted from 1, and its
// text. Fields are quoted as RFC 4180 says (a field holding a comma, a quote or a line break is
// in double quotes, a quote inside doubled); rows end with CR LF.
//
// Reading is strict: every row that cannot be taken as it stands is reported with its row
// number and the reason, and a file with any such row is to be refused as a whole. Nothing is
// cleaned or cut on the way.
namespace lists {

// The CSV names of the six lists with files, in list order (index = list index).
const std::vector<std::string>& CsvListNames();
// The list index of a CSV name (letter case ignored); -1 for none.
int CsvListIndex(std::string_view name);

struct CsvEntry {
    int list = 0;      // list index, 0 to 5
    int entry = 0;     // entry index, from 0 (the file counts from 1)
    std::string text;  // as it stands in the file, at most 16 characters
};

struct CsvProblem {
    std::size_t row = 0;  // the file's row, the header being row 1
    std::string reason;
    // The row's entry when only its text breaks the entry rule (a program that cleans entries
    // as it takes them, as a list file's are, can still take it).
    std::optional<CsvEntry> entry;
};

struct CsvContent {
    std::vector<CsvEntry> entries;  // in file order
    std::vector<CsvProblem> problems;
};

// `listSizes[list]` is how many entries each list holds. A row is refused for: a wrong number
// of fields, an unknown list, an entry number that is no whole number or lies outside the list,
// the same entry twice, text that breaks the entry rule (EntryTextProblem), bytes that are not
// UTF-8, or broken quoting. A file without the header row is refused at row 1. A UTF-8 byte
// order mark is allowed, as are rows ending in LF alone and empty rows (also commas alone).
CsvContent ParseListCsv(std::string_view bytes, const std::vector<std::size_t>& listSizes);

// One field as a row holds it: in double quotes when a comma, a quote or a line break would
// otherwise end or split it.
std::string CsvField(std::string_view text);

// The header row and one row per entry. The text's trailing blanks (the padding of a list
// file) are left out; a list entry is the same text padded again.
std::string FormatListCsv(const std::vector<CsvEntry>& entries);

}  // namespace lists
