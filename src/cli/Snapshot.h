#pragma once

#include <ctime>
#include <string>
#include <vector>

// What makes every write to an instrument undoable: before a write, the lists as the instrument
// held them go into a dated snapshot folder of ".ID" files (restoring is writing that folder
// back), and each entry the write changed is appended to the instrument's change log.
namespace cli {

// Creates "snapshots/<date>_<time>/" in the instrument's folder (a suffix keeps two snapshots
// of one second apart) and writes the lists there. Returns the folder. Raises EInOutError, and
// then leaves no snapshot folder behind.
std::string SaveSnapshot(const std::string& instrumentFolder, std::time_t when,
                         const std::vector<int>& lists,
                         const std::vector<std::vector<std::string>>& entries);

struct ChangeRecord {
    int list = 0;
    int entry = 0;  // from 0
    std::string oldText, newText;
};

// Appends one row per change to "changes.csv" in the instrument's folder (time, user,
// instrument, list, entry, old text, new text), writing the header first into a new file.
// Raises EInOutError.
void AppendChangeLog(const std::string& instrumentFolder, std::time_t when,
                     const std::string& instrument, const std::vector<ChangeRecord>& changes);

// The user name the change log records.
std::string UserName();

}  // namespace cli
