/*
 * Turns an instrument serial into the folder that holds its list files under the storage path.
 */
#include "lists/InstrumentFolder.h"

#include "lists/CvMiscUtils.h"
#include "lists/EInstCode.h"
#include "lists/EStorePath.h"
#include "lists/StorageDir.h"

namespace lists {

std::string InstrumentNumber(const std::string& serialText) {
    return SafeFileName(serialText.substr(0, 5));
}

std::string InstrumentFolder(const std::string& storagePath, const std::string& serialText) {
    if (storagePath.empty()) throw EStorePath("No path set to save/load IDs");
    const std::string number = InstrumentNumber(serialText);
    // The first five characters of the serial, made file-name safe, must be a letter or digit
    // followed by a number from 1 to 9999. "A1234" gives storagePath + "A1234" + separator.
    if (IsSingleAlphaNum(number.substr(0, 1)) && IsNumber1To9999(number.substr(1)))
        return storagePath + number + kPathSeparator;
    throw EInstCode("Not a valid instrument number \"" + number + "\"");
}

}  // namespace lists
