// The trace and the dispatch log written out after any sequence of entries and records, in any
// ring size and rendering mode. The trace file holds the most recent entries in order, one
// titled section per run of one kind, lines broken only where the next item no longer fits in
// 78 columns. The log file holds the most recent whole records, oldest first, each after its
// prefix (44 columns until the time needs more) with its data wrapped the same way, counted from
// column 45, on lines indented by 44 blanks.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "serial/trace/SioByteRender.h"
#include "serial/trace/SioLogRecords.h"
#include "serial/trace/SioLogStore.h"
#include "serial/trace/SioTraceStore.h"

namespace {

// The column limit that CheckWrapped enforces on every data line, in both the trace and the log.
constexpr std::size_t kLineWidth = 78;
// In the log, the usual width of a record's prefix and the exact blank indent of its continuation
// lines; continuation lines are told apart from new records by these 44 leading blanks.
constexpr std::size_t kPrefixWidth = 44;

// Splits on "\r\n" and always keeps the text after the last separator, so "a\r\nb\r\n" gives {"a",
// "b", ""} and empty text gives one empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// Renders each byte on its own and checks that the width AppendRenderedByte reports equals what it
// appended, so CheckWrapped can use item lengths as column widths.
std::vector<std::string> Items(const std::string& bytes, bool hexMode, bool allHex) {
    std::vector<std::string> items;
    for (const char b : bytes) {
        std::string item;
        const int width = AppendRenderedByte(item, static_cast<std::uint8_t>(b), hexMode, allHex);
        FUZZ_CHECK(static_cast<std::size_t>(width) == item.size());
        items.push_back(item);
    }
    return items;
}

// The data lines `first` to `first + count - 1` hold `items` in order after `skipFirst` and
// (indented by blanks) `skipRest` characters. Columns count from `startColumn`; a line holds
// what fits in 78 columns and is broken only where the next item would not fit.
void CheckWrapped(const std::vector<std::string>& lines, std::size_t first, std::size_t count,
                  const std::vector<std::string>& items, std::size_t skipFirst,
                  std::size_t skipRest, std::size_t startColumn) {
    // `next` runs across all lines of the block, so items must continue in order from one line to
    // the next.
    std::size_t next = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& line = lines[first + i];
        const std::size_t skip = i == 0 ? skipFirst : skipRest;
        FUZZ_CHECK(line.size() >= skip);
        // A continuation line must begin with at least `skipRest` blanks before any other
        // character.
        if (i > 0) FUZZ_CHECK(line.find_first_not_of(' ') >= skip);
        // The column restarts at `startColumn` on every line, whatever `skip` is; in the log, a
        // first line with a wider prefix is still counted from column 45.
        std::size_t column = startColumn;
        for (std::size_t at = skip; at < line.size(); ++next) {
            FUZZ_CHECK(next < items.size() &&
                       line.compare(at, items[next].size(), items[next]) == 0);
            at += items[next].size();
            column += items[next].size();
            FUZZ_CHECK(column <= kLineWidth);
        }
        // Every line but the last must end only because the next item would not fit. For example,
        // from column 45 with three-character items, eleven fit (ending at 78) and a twelfth would
        // reach 81.
        if (i + 1 < count)
            FUZZ_CHECK(next < items.size() && column + items[next].size() > kLineWidth);
    }
    // Every item appears exactly once, so no byte is lost or added.
    FUZZ_CHECK(next == items.size());
}

void FuzzTrace(FuzzedDataProvider& data) {
    TSioTraceStore trace;
    const auto capacity = data.ConsumeIntegralInRange<std::size_t>(1, 300);
    FUZZ_CHECK(trace.TraceOpen(static_cast<std::int32_t>(capacity)) == 0);
    // Models the ring as (kind, byte) pairs, the newest at the back.
    std::deque<std::pair<char, char>> kept;
    for (int n = data.ConsumeIntegralInRange(0, 600); n > 0 && data.remaining_bytes() > 0; --n) {
        switch (data.ConsumeIntegralInRange(0, 40)) {
            case 0:
                trace.TraceReset();
                kept.clear();
                break;
            case 1:
                trace.TracePause();
                break;
            case 2:
                trace.TraceResume();
                break;
            default: {
                const char kind = data.PickValueInArray({'R', 'T', 'X'});
                const char byte = data.ConsumeIntegral<char>();
                // Tracing() is asked before TraceRecord, so the model follows the state in which
                // the entry was offered.
                if (trace.Tracing()) {
                    kept.emplace_back(kind, byte);
                    // Once the ring is full, the oldest entry gives way.
                    if (kept.size() > capacity) kept.pop_front();
                }
                trace.TraceRecord(kind, static_cast<std::uint8_t>(byte));
            }
        }
    }
    const bool hexMode = data.ConsumeBool();
    const bool allHex = data.ConsumeBool();
    const std::string path = FuzzFolder() + "/trace";
    // Removing the old file first means a missing file after TraceWrite can only mean nothing was
    // written.
    std::remove(path.c_str());
    FUZZ_CHECK(trace.TraceWrite(path, false, hexMode, allHex) == 0);
    FUZZ_CHECK(!trace.Exists() && !trace.Tracing());
    std::string text;
    // A missing file is accepted only when the model holds no entries.
    if (!ReadFuzzFile(path, text)) {
        FUZZ_CHECK(kept.empty());
        return;
    }
    const std::vector<std::string> lines = Lines(text);
    std::size_t line = 0;
    // Each run of one kind is a blank line (except before the first run), its title, then its data
    // lines up to the next blank line.
    for (std::size_t i = 0; i < kept.size();) {
        const char kind = kept[i].first;
        std::string bytes;
        for (; i < kept.size() && kept[i].first == kind; ++i) bytes += kept[i].second;
        if (line > 0) FUZZ_CHECK(line < lines.size() && lines[line++].empty());
        const std::string title = kind == 'R'   ? "Receive: "
                                  : kind == 'T' ? "Transmit: "
                                                : std::string("Special-") + kind + ": ";
        FUZZ_CHECK(line < lines.size() && lines[line++] == title);
        std::size_t count = 0;
        while (line + count < lines.size() && !lines[line + count].empty()) ++count;
        CheckWrapped(lines, line, count, Items(bytes, hexMode, allHex), 0, 0, 0);
        line += count;
    }
    // Every line must be consumed, so the file ends right after its last data line, with no final
    // line end.
    FUZZ_CHECK(line == lines.size());
}

// The model of one stored record; its data is cut down to what the ring keeps.
struct Record {
    std::uint8_t type;
    std::uint8_t subtype;
    std::uint32_t otherData;
    std::string data;
    std::uint32_t timeMs = 0;
};

void FuzzLog(FuzzedDataProvider& data) {
    TSioLogStore log;
    log.SetSystemText("Fuzz");
    // A fixed system text and an all-zero local time keep the header the same on every run.
    log.SetLocalTimeSource([] { return std::tm{}; });
    const auto capacity = data.ConsumeIntegralInRange<std::size_t>(0, 2000);
    FUZZ_CHECK(log.LogOpen(static_cast<std::int32_t>(capacity),
                           data.ConsumeIntegralInRange<std::int32_t>(-5, 3000)) == 0);
    const bool hexMode = data.ConsumeBool();
    const bool allHex = data.ConsumeBool();
    // `used` is the model's byte count, with each record costing lgHeaderSize plus its kept data.
    std::deque<Record> kept;
    std::size_t used = 0;
    for (int n = data.ConsumeIntegralInRange(0, 60); n > 0 && data.remaining_bytes() > 0; --n) {
        Record record{data.ConsumeIntegral<std::uint8_t>(), data.ConsumeIntegral<std::uint8_t>(),
                      data.ConsumeIntegral<std::uint32_t>(), data.ConsumeRandomLengthString(300)};
        // Raw characters of user records in all-hex mode could hold line ends of their own.
        if (allHex && record.type == sio::lgUser) record.type = 0;
        record.timeMs = data.ConsumeIntegral<std::uint32_t>();
        // About one record in ten passes a null data pointer while still passing the full size;
        // the model keeps no data for it.
        const bool noData = data.ConsumeIntegralInRange(0, 9) == 0;
        if (log.Logging() && capacity > sio::lgHeaderSize) {
            Record stored = record;
            // Data is limited to capacity - lgHeaderSize - 1 bytes, so a record always fits in an
            // otherwise empty ring.
            stored.data.resize(
                noData ? 0 : std::min(record.data.size(), capacity - sio::lgHeaderSize - 1));
            // Drops the oldest records until the new one fits.
            while (used + sio::lgHeaderSize + stored.data.size() > capacity) {
                used -= sio::lgHeaderSize + kept.front().data.size();
                kept.pop_front();
            }
            used += sio::lgHeaderSize + stored.data.size();
            kept.push_back(stored);
        }
        log.LogRecord(record.type, record.subtype, record.timeMs, record.otherData,
                      noData ? nullptr : record.data.data(),
                      static_cast<std::uint32_t>(record.data.size()));
        if (data.ConsumeIntegralInRange(0, 30) == 0) {
            log.LogPause();
        } else if (data.ConsumeIntegralInRange(0, 5) == 0) {
            log.LogResume();
        }
    }
    const std::string path = FuzzFolder() + "/log";
    std::remove(path.c_str());
    FUZZ_CHECK(log.LogWrite(path, false, hexMode, allHex, 7) == 0);
    FUZZ_CHECK(!log.Exists() && !log.Logging());
    std::string text;
    if (!ReadFuzzFile(path, text)) {
        FUZZ_CHECK(kept.empty());
        return;
    }
    std::vector<std::string> lines = Lines(text);
    // The seven header lines come first and the text must end with a line end; the empty string
    // after it is dropped.
    FUZZ_CHECK(lines.size() >= 8 && lines.back().empty() && lines[3] == "Device: COM7");
    lines.pop_back();
    std::size_t line = 7;
    for (const Record& record : kept) {
        FUZZ_CHECK(line < lines.size());
        const std::string& first = lines[line];
        // "%8s" of the seconds with three decimals, then the names and the other data.
        const std::size_t digits = std::max<std::size_t>(7, std::to_string(record.timeMs).size());
        // The time field is max(8, digits + 1) wide (the extra one is the decimal point) and the
        // prefix adds 36 columns to it. For example, 1234 ms gives 7 digits, a field of 8 and a
        // prefix of 44; 123456789 ms gives a field of 10 and a prefix of 46.
        const std::size_t prefix = std::max<std::size_t>(8, digits + 1) + kPrefixWidth - 8;
        char other[16];
        std::snprintf(other, sizeof other, "%08X  ", static_cast<unsigned>(record.otherData));
        // The other data, as eight hex digits and two blanks, fills the last ten columns of the
        // prefix.
        FUZZ_CHECK(first.size() >= prefix && first.compare(prefix - 10, 10, other) == 0);
        std::size_t count = 1;
        while (line + count < lines.size() &&
               lines[line + count].compare(0, kPrefixWidth, std::string(kPrefixWidth, ' ')) == 0)
            ++count;
        // For modem status records, and trigger records whose status byte is at most 5, only the
        // prefix and line span are checked, not the wrapping of their data.
        const bool statusKind =
            record.subtype == sio::lgStatusTrigger && !record.data.empty() &&
            static_cast<std::uint8_t>(record.data[0]) <= 5 &&
            (record.type == sio::lgTriggerAlloc || record.type == sio::lgTriggerDispose);
        if (record.subtype != sio::lgModemStatus && !statusKind)
            CheckWrapped(lines, line, count, Items(record.data, hexMode, allHex), prefix,
                         kPrefixWidth, kPrefixWidth + 1);
        line += count;
    }
    FUZZ_CHECK(line == lines.size());
}

}  // namespace

// The first byte chooses whether the trace or the log is exercised; each run exercises only one of
// the two.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    if (data.ConsumeBool())
        FuzzTrace(data);
    else
        FuzzLog(data);
    return 0;
}
