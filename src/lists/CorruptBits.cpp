/*
 * One bitset per list marks which entries hold replaced characters.
 */
#include "lists/CorruptBits.h"

// Set and ClearList ignore out-of-range indices, and IsSet and AnySet give false for them.
bool TCorruptBits::InRange(int list, int entry) {
    return list >= 0 && list < kLists && entry >= 0 && entry < kEntriesPerList;
}

bool TCorruptBits::IsSet(int list, int entry) const {
    return InRange(list, entry) && bits_[list].test(entry);
}

void TCorruptBits::Set(int list, int entry, bool corrupt) {
    if (InRange(list, entry)) bits_[list].set(entry, corrupt);
}

void TCorruptBits::ClearList(int list) {
    // Entry 0 is passed only so InRange checks the list index.
    if (InRange(list, 0)) bits_[list].reset();
}

bool TCorruptBits::AnySet(int list) const {
    return InRange(list, 0) && bits_[list].any();
}
