#pragma once

#include <string>
#include <vector>

// The six lists' ".ID" files as the window saves and loads them, for the command line: the
// names, where a list's file lives, writing a list whole, and reading one for sending to an
// instrument under the window's Load rules.
namespace cli {

struct ListFileProblem {
    std::string path;
    int line = 0;  // 0: the file as a whole
    std::string reason;
};

// A list as read from its file: the entries, each 16 characters, what Load would have had to
// change to take them (nothing: the file can be sent as it stands), and what Load leaves out
// without changing any entry (text after the list's last entry), worth a word but no refusal.
struct ListFileContent {
    std::vector<std::string> entries;
    std::vector<ListFileProblem> problems;
    std::vector<ListFileProblem> notes;
};

std::size_t ListSize(int list);
const std::string& ListName(int list);                          // "vehicles" ...
std::string ListNames(const std::vector<int>& lists);           // "vehicles, brakes"
std::string ListFilePath(const std::string& folder, int list);  // folder + "Vehicles.ID" ...

// Reads the list's file in `folder`. Shorter lines are padded and missing lines blank, and lines
// after the list's last entry are left out, as Load does; a missing file, an entry with a
// character Load would blank (outside 32 to 126, or "!") or an entry longer than 16 characters
// are problems.
ListFileContent ReadListForSending(const std::string& folder, int list);

// Writes a whole list file at once in `folder` (created when missing), after removing what an
// earlier save of it killed half-way left behind; a failure leaves the old file as it was.
// Raises EInOutError.
void WriteList(const std::string& folder, int list, const std::vector<std::string>& entries);

// `folder` with a separator at its end.
std::string AsFolder(const std::string& folder);

}  // namespace cli
