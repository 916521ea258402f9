#pragma once

#include <string>
#include <vector>

// The instruments whose lists are kept under the storage folder: the folders named by a valid
// instrument number that hold at least one list file, in name order. A folder that a load for a
// new instrument created, still empty, is none of them.
namespace lists {

std::vector<std::string> StoredInstruments(const std::string& storagePath);

}  // namespace lists
