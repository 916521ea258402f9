#include "lists/StoredInstruments.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "lists/EInstCode.h"
#include "lists/InstrumentFolder.h"
#include "lists/ListFileIO.h"
#include "lists/ListModel.h"

namespace lists {

std::vector<std::string> StoredInstruments(const std::string& storagePath) {
    std::vector<std::string> numbers;
    if (storagePath.empty()) return numbers;
    std::error_code error;
    const TStrings stems = BuildFileStems();
    // Stepped with an error code: a folder on a network share can fail half-way through, and
    // what was listed until then still counts.
    std::filesystem::directory_iterator it(storagePath, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::filesystem::directory_entry& item = *it;
        std::error_code itemError;
        if (!item.is_directory(itemError)) continue;
        const std::string name = item.path().filename().string();
        // Only a folder that is its own instrument number, as the program names them.
        if (name != InstrumentNumber(name)) continue;
        std::string folder;
        try {
            folder = InstrumentFolder(storagePath, name);
        } catch (const EInstCode&) {
            continue;
        }
        if (std::any_of(stems.begin(), stems.end(), [&](const std::string& stem) {
                return FileExists(folder + stem + ".ID");
            }))
            numbers.push_back(name);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

}  // namespace lists
