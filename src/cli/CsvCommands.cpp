// export and import: the list files of a folder as one CSV file, and back.
#include <cstdio>
#include <set>

#include "base/ErrorInfo.h"
#include "cli/Commands.h"
#include "cli/ListFiles.h"
#include "lists/ListCsv.h"
#include "lists/ListFileIO.h"
#include "lists/ListModel.h"

namespace cli {
// Reads every chosen list, collecting rows and problems; notes are said as they come and do not
// stop the export, while any problem leaves the CSV unwritten.
int RunExport(const Options& options) {
    std::vector<lists::CsvEntry> rows;
    std::vector<ListFileProblem> problems;
    for (const int list : options.lists) {
        ListFileContent content = ReadListForSending(options.dir, list);
        problems.insert(problems.end(), content.problems.begin(), content.problems.end());
        SayFileProblems(content.notes);
        for (std::size_t k = 0; k < content.entries.size(); ++k)
            rows.push_back({list, static_cast<int>(k), content.entries[k]});
    }
    if (!problems.empty()) {
        SayFileProblems(problems);
        SayError("nothing exported: the list files would be changed by loading them");
        return 1;
    }
    try {
        // Written only after every list has been read without problems, so a refused export leaves
        // an existing CSV file as it was.
        lists::ReplaceFile(options.csv, lists::FormatListCsv(rows));
    } catch (...) {
        SayError(options.csv + ": " + DescribeCurrentException().message);
        return 1;
    }
    if (!options.quiet)
        std::printf("exported %zu entries of %zu lists to %s\n", rows.size(), options.lists.size(),
                    options.csv.c_str());
    return 0;
}

// Parses the whole CSV, refuses it on any problem, then writes the chosen lists one at a time; a
// failed write stops there and names the lists already written.
int RunImport(const Options& options) {
    std::string bytes;
    try {
        bytes = lists::ReadWholeFile(options.csv);
    } catch (...) {
        SayError(options.csv + ": " + DescribeCurrentException().message);
        return 1;
    }
    std::vector<std::size_t> sizes;
    // The parser gets the size of every list, whichever lists are chosen.
    for (int list = 0; list < lists::kFileListCount; ++list) sizes.push_back(ListSize(list));
    const lists::CsvContent content = lists::ParseListCsv(bytes, sizes);
    if (!content.problems.empty()) {
        for (const lists::CsvProblem& problem : content.problems)
            SayError(options.csv + " row " + std::to_string(problem.row) + ": " + problem.reason);
        SayError("nothing imported: the file is refused as a whole");
        return 1;
    }
    std::set<int> present;
    for (const lists::CsvEntry& entry : content.entries) present.insert(entry.list);
    std::vector<int> chosen;
    // With --list each named list must have rows in the file; without it, every list the file has
    // rows for is imported.
    if (options.listsNamed) {
        for (const int list : options.lists) {
            if (present.count(list) == 0) {
                SayError(options.csv + ": no rows for the list " + ListName(list));
                return 1;
            }
        }
        chosen = options.lists;
    } else {
        chosen.assign(present.begin(), present.end());
    }
    if (chosen.empty()) {
        SayError(options.csv + ": no list rows");
        return 1;
    }
    // Entries the file leaves out are blank, as Load leaves missing lines.
    std::vector<std::vector<std::string>> entries(lists::kFileListCount);
    // Only chosen lists get entries, blank ones of kEntryWidth spaces; the others stay empty
    // vectors.
    for (const int list : chosen)
        entries[list].assign(ListSize(list), std::string(lists::kEntryWidth, ' '));
    // Rows of lists not chosen meet an empty vector and are skipped.
    for (const lists::CsvEntry& entry : content.entries)
        if (!entries[entry.list].empty())
            entries[entry.list][entry.entry] = lists::FitEntry(entry.text);
    // Lists are written in ascending order, since Validate sorted options.lists and the set is
    // ordered.
    std::vector<int> written;
    for (const int list : chosen) {
        try {
            WriteList(options.dir, list, entries[list]);
        } catch (...) {
            SayError(ListFilePath(options.dir, list) + ": " + DescribeCurrentException().message +
                     "; " +
                     (written.empty() ? "no list was imported"
                                      : "imported before it: " + ListNames(written)));
            return 1;
        }
        written.push_back(list);
    }
    if (!options.quiet)
        std::printf("imported %zu lists into %s\n", chosen.size(), options.dir.c_str());
    return 0;
}

}  // namespace cli
