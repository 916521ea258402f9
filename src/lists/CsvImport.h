#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lists/CorruptBits.h"
#include "lists/ListCells.h"
#include "lists/ListCsv.h"

// A spreadsheet's lists brought into the grids the way a list file is loaded: each entry fitted
// to 16 characters and put through StoreEntry, so characters the instrument cannot hold become
// blanks and mark the entry. Rows that name no entry (unknown list, entry out of range, the same
// entry twice, broken quoting) are left out and said. The plan is made before anything changes,
// so entries longer than 16 characters can be shown to the person before they are cut.
namespace lists {

struct CsvImportEntry {
    int list = 0;
    int entry = 0;
    std::string text;  // one 8-bit character per character of the file, not yet fitted
};

struct CsvImportPlan {
    std::vector<CsvImportEntry> entries;  // every row that names an entry
    std::vector<CsvImportEntry> tooLong;  // those longer than 16 characters, as they stand
    std::vector<CsvProblem> ignored;      // rows that name no entry, with the reason
};

CsvImportPlan PlanCsvImport(std::string_view bytes, const std::vector<std::size_t>& listSizes);

struct CsvImportResult {
    int taken = 0;   // entries stored
    int marked = 0;  // of those, entries that had characters replaced
};

CsvImportResult ApplyCsvImport(const CsvImportPlan& plan,
                               const std::function<ListCells*(int list)>& cellsOf,
                               TCorruptBits& corruptBits);

// UTF-8 text as the lists' 8-bit characters: one character for each character of the text, its
// own code where it has one below 256, else code 127; a byte that is no UTF-8 stands for itself.
// Every character outside 32 to 126 is one that StoreEntry replaces.
std::string EntryBytesOfUtf8(std::string_view utf8);

}  // namespace lists
