/*
 * Keeps the trace in a fixed ring of kind-and-byte entries and writes it out as sectioned text.
 * TraceRecord overwrites the entry at index_ and sets wrapped_ once index_ returns to 0. The
 * oldest entry is therefore at index_ after a wrap, and at 0 before one. TraceWrite walks the ring
 * in order from there, starts a titled section whenever the kind changes, breaks lines past 78
 * columns, and then discards the ring.
 */
#include "serial/trace/SioTraceStore.h"

#include <new>

#include "serial/errors/SioErrorCodes.h"
#include "serial/errors/SioMessageTable.h"
#include "serial/trace/SioByteRender.h"
#include "serial/trace/SioTextFile.h"

namespace {

// Longest data line of the trace file, in columns.
constexpr int kLineWidth = 78;

// 'R' and 'T' have titles of their own; any other kind gets the special title followed by the kind
// and ": ".
std::string SectionTitle(char kind) {
    if (kind == 'R') return SioMessageText(sio::mtTraceReceive);
    if (kind == 'T') return SioMessageText(sio::mtTraceTransmit);
    return std::string(SioMessageText(sio::mtTraceSpecial)) + kind + ": ";
}

}  // namespace

std::int32_t TSioTraceStore::TraceOpen(std::int32_t size) {
    // An existing trace keeps its size, and `size` is not checked.
    if (Exists()) {
        TraceReset();
    } else {
        if (size < 1 || size > MaxEntries) return sio::ecBadArgument;
        try {
            ring_.assign(static_cast<std::size_t>(size), Entry{0, 0});
        } catch (const std::bad_alloc&) {
            return sio::ecOutOfMemory;
        }
        TraceReset();
    }
    tracing_ = true;
    return sio::ecOK;
}

void TSioTraceStore::TraceRecord(char kind, std::uint8_t byte) {
    if (!tracing_ || ring_.empty()) return;
    ring_[index_] = Entry{kind, byte};
    if (++index_ == ring_.size()) {
        index_ = 0;
        wrapped_ = true;
    }
}

std::int32_t TSioTraceStore::TraceWrite(const std::string& path, bool append, bool hexMode,
                                        bool allHex) {
    if (!Exists()) return sio::ecOK;
    tracing_ = false;
    // With nothing recorded, the trace is ended, and 0 is returned.
    if (!wrapped_ && index_ == 0) {
        TraceDiscard();
        return sio::ecOK;
    }

    TSioTextFile file;
    // Unlike the log, the trace is ended even when the file cannot be opened.
    if (const std::int32_t opened = file.Open(path, append); opened != sio::ecOK) {
        TraceDiscard();
        return opened;
    }

    // With 5 entries, wrapped_ true and index_ 2, the order is 2, 3, 4, 0, 1.
    const std::size_t start = wrapped_ ? index_ : 0;
    const std::size_t count = wrapped_ ? ring_.size() : index_;
    char previous = 0;
    int column = 0;
    std::string item;
    for (std::size_t i = 0; i < count; ++i) {
        const Entry& entry = ring_[(start + i) % ring_.size()];
        if (i == 0 || entry.kind != previous) {
            // A blank line separates one section from the next.
            if (i != 0) file.Write("\r\n\r\n");
            column = 0;
            file.Write(SectionTitle(entry.kind));
            file.Write("\r\n");
            previous = entry.kind;
        }
        item.clear();
        const int width = AppendRenderedByte(item, entry.byte, hexMode, allHex);
        column += width;
        // An item that would pass column 78 starts a new line, where the column counts only that
        // item. From column 76, a 4-wide item gives 80, so it moves to a new line at column 4.
        if (column > kLineWidth) {
            file.Write("\r\n");
            column = width;
        }
        file.Write(item);
    }

    const std::int32_t result = file.Close();
    TraceDiscard();
    return result;
}

void TSioTraceStore::TraceReset() {
    index_ = 0;
    wrapped_ = false;
}

void TSioTraceStore::TraceDiscard() {
    tracing_ = false;
    std::vector<Entry>().swap(ring_);
    TraceReset();
}

// Tracing resumes only while a ring exists.
void TSioTraceStore::TraceResume() { tracing_ = Exists(); }

void TSioTraceStore::TracePause() { tracing_ = false; }
