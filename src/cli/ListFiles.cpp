#include "cli/ListFiles.h"

#include "base/EInOutError.h"
#include "lists/EntryText.h"
#include "lists/ListCsv.h"
#include "lists/ListFile.h"
#include "lists/ListFileIO.h"
#include "lists/ListModel.h"

namespace cli {

std::size_t ListSize(int list) {
    static const std::vector<lists::TStrings> defaults = lists::BuildDefaultLists();
    return defaults.at(static_cast<std::size_t>(list)).size();
}

const std::string& ListName(int list) {
    return lists::CsvListNames().at(static_cast<std::size_t>(list));
}

std::string ListNames(const std::vector<int>& lists) {
    std::string names;
    for (const int list : lists) names += (names.empty() ? "" : ", ") + ListName(list);
    return names;
}

std::string AsFolder(const std::string& folder) {
    if (folder.empty() || folder.back() == '/') return folder;
    return folder + '/';
}

std::string ListFilePath(const std::string& folder, int list) {
    static const lists::TStrings stems = lists::BuildFileStems();
    return AsFolder(folder) + stems.at(static_cast<std::size_t>(list)) + ".ID";
}

ListFileContent ReadListForSending(const std::string& folder, int list) {
    ListFileContent content;
    const std::string path = ListFilePath(folder, list);
    const std::size_t size = ListSize(list);
    if (!lists::FileExists(path)) {
        content.problems.push_back({path, 0, "no such file"});
        return content;
    }
    std::string bytes;
    try {
        bytes = lists::ReadWholeFile(path);
    } catch (const EInOutError& e) {
        content.problems.push_back({path, 0, e.Message()});
        return content;
    }
    // The lines as Load splits them (CR LF, a lone CR or a lone LF), but a NUL is a character
    // like any other bad one here: Load would have dropped the rest of the file at it.
    std::size_t pos = 0;
    int line = 0;
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", pos);
        const std::string text =
            bytes.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        ++line;
        if (static_cast<std::size_t>(line) <= size) {
            if (const auto problem = lists::EntryTextProblem(text))
                content.problems.push_back({path, line, *problem});
            content.entries.push_back(lists::FitEntry(text));
        } else if (content.notes.empty() && text.find_first_not_of(' ') != std::string::npos) {
            content.notes.push_back({path, line,
                                     "text beyond the list's last entry (" + ListName(list) +
                                         " holds " + std::to_string(size) +
                                         "), left out as the window's Load leaves it"});
        }
        if (end == std::string::npos) break;
        pos = end + 1;
        if (bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
    content.entries.resize(size, std::string(lists::kEntryWidth, ' '));
    return content;
}

void WriteList(const std::string& folder, int list, const std::vector<std::string>& entries) {
    if (!lists::ForceDirectories(folder))
        throw EInOutError("cannot create the folder " + folder, 0);
    // What a save killed half-way left of this list goes first, as the window's save does: it
    // may hold the room the new file needs.
    static const lists::TStrings stems = lists::BuildFileStems();
    lists::RemoveUnfinishedSaves(folder, {stems.at(static_cast<std::size_t>(list))});
    lists::ReplaceFile(ListFilePath(folder, list), lists::FormatListFile(entries));
}

}  // namespace cli
