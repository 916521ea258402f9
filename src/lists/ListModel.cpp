/*
 * Builds the lists' fixed tables of names, file stems and default entries, maps a grid's name to
 * its list index, fits text to the entry width, and stores outside text into a list's cells.
 * Numbered defaults are made through FitEntry. StoreEntry cleans the text with FixEntryText and
 * records in the corrupt bits whether it needed cleaning.
 */
#include "lists/ListModel.h"

#include <sstream>

#include "lists/CvMiscUtils.h"

namespace lists {
namespace {

std::string NumberedEntry(const std::string& word, int number) {
    // ("Plant", 7) gives "Plant 7" padded with nine blanks to 16 characters.
    return FitEntry(word + " " + std::to_string(number));
}

TStrings Numbered(const std::string& word, int first, int last) {
    TStrings entries;
    for (int n = first; n <= last; ++n) entries.push_back(NumberedEntry(word, n));
    return entries;
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only ASCII letters fold; bytes above 127 must match exactly.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

}  // namespace

TStrings SplitCommaText(const std::string& commaText) {
    TStrings parts;
    std::istringstream stream(commaText);
    // getline keeps empty middle fields but drops a trailing empty one: "a,,b" gives three parts,
    // "a,b," gives two, and an empty text gives none.
    for (std::string part; std::getline(stream, part, ',');) parts.push_back(part);
    return parts;
}

TStrings BuildListNames() {
    return SplitCommaText("Plant,Trailer,Site,Brake,Examiner,Company,Address,Friendly");
}

TStrings BuildFileStems() {
    return SplitCommaText("Vehicles,Trailers,Conditions,Brakes,Examiner,Company");
}

std::vector<TStrings> BuildDefaultLists() {
    TStrings site = {"Dry tarmac      ", "Wet tarmac      ", "Loose gravel    ",
                     "Frozen ground   "};
    // Conditions 5 to 16 follow the four named ones, giving sixteen site entries.
    for (const std::string& entry : Numbered("Condition", 5, 16)) site.push_back(entry);

    TStrings address, friendly;
    for (int n = 0; n <= 7; ++n) {
        // n times 111111111111: the digit n written twelve times.
        address.push_back(std::string(12, static_cast<char>('0' + n)));
        friendly.push_back("Friend " + std::to_string(n));
    }
    // Element order is the list index order; the company list starts with a single entry.
    return {
        Numbered("Plant", 1, 99),
        Numbered("Trailer", 1, 70),
        site,
        {"Service Brake   ", "Secondary       ", "Parking         ", "Not Specified   "},
        Numbered("Examiner", 1, 8),
        {"Company Name    "},
        address,
        friendly,
    };
}

int ListIndexOfGrid(const TStrings& listNames, const std::string& gridName) {
    // The last two characters are dropped as the grid's suffix: "PlantSG" becomes "Plant" and
    // gives 0; a name shorter than two characters gives -1.
    if (gridName.size() < 2) return -1;
    const std::string listName = gridName.substr(0, gridName.size() - 2);
    for (std::size_t i = 0; i < listNames.size(); ++i)
        if (EqualIgnoringCase(listNames[i], listName)) return static_cast<int>(i);
    return -1;
}

std::string FitEntry(const std::string& text, std::size_t width) {
    // Cuts, then pads: "Wet" becomes "Wet" and 13 blanks at width 16, and a 20-character text
    // keeps its first 16.
    std::string result = text.substr(0, width);
    result.resize(width, ' ');
    return result;
}

}  // namespace lists

void StoreEntry(ListCells& cells, TCorruptBits& corruptBits, int list, int entry,
                const std::string& text) {
    // A negative entry changes nothing, not even its mark; an entry past RowCount still gets its
    // mark set.
    if (entry < 0) return;
    std::string cleaned = text;
    // FixEntryText cleans `cleaned` in place and returns whether it was already good; the mark is
    // set when it was not.
    const bool allGood = FixEntryText(cleaned, false);
    corruptBits.Set(list, entry, !allGood);
    if (entry < cells.RowCount()) cells.SetCell(entry, cleaned);
}
