#include "lists/ListCsv.h"

#include <set>
#include <utility>

#include "lists/EntryText.h"

namespace lists {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kFieldCount = 3;
// How much of a field a reason quotes; a field may be pages long, and reasons end up in messages.
constexpr std::size_t kQuotedBytes = 24;

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// One row as the quoting rules split it, or why it could not be split.
struct Record {
    std::size_t row = 0;
    std::vector<std::string> fields;
    std::string broken;  // empty when the quoting was sound
};

// Splits the file into rows and fields. A row whose quoting is broken keeps the reason; reading
// goes on at the next line, so every bad row is reported, not only the first.
std::vector<Record> SplitRecords(std::string_view bytes) {
    std::vector<Record> records;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        Record record;
        record.row = records.size() + 1;
        std::string field;
        bool rowEnded = false;
        while (!rowEnded) {
            if (pos >= bytes.size()) break;
            if (bytes[pos] == '"') {
                // A quoted field: up to the quote that is not doubled.
                ++pos;
                bool closed = false;
                while (pos < bytes.size()) {
                    if (bytes[pos] != '"') {
                        field += bytes[pos++];
                    } else if (pos + 1 < bytes.size() && bytes[pos + 1] == '"') {
                        field += '"';
                        pos += 2;
                    } else {
                        ++pos;
                        closed = true;
                        break;
                    }
                }
                if (!closed) {
                    record.broken = "a quoted field is not closed";
                    break;
                }
                if (pos < bytes.size() && bytes[pos] != ',' && bytes[pos] != '\r' &&
                    bytes[pos] != '\n') {
                    record.broken = "text after a closing quote";
                }
            }
            while (pos < bytes.size()) {
                const char c = bytes[pos];
                if (c == ',') {
                    ++pos;
                    record.fields.push_back(std::move(field));
                    field.clear();
                    break;
                }
                if (c == '\r' || c == '\n') {
                    pos += (c == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;
                    rowEnded = true;
                    break;
                }
                if (c == '"' && record.broken.empty())
                    record.broken = "a quote inside a field that does not start with one";
                field += c;
                ++pos;
            }
        }
        record.fields.push_back(std::move(field));
        records.push_back(std::move(record));
    }
    return records;
}

// No text at all: an empty line, or the commas alone that a spreadsheet writes for a row it
// once formatted ("" or ",,").
bool IsEmptyRow(const Record& record) {
    if (!record.broken.empty()) return false;
    for (const std::string& field : record.fields)
        if (!field.empty()) return false;
    return true;
}

// The length of the UTF-8 sequence that starts at `i`, or 0 when it is not one.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned minimum = 0;
    unsigned code = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, code = lead & 0x07u;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3Fu);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Why the entry text of a row cannot be taken; empty when it can.
std::string TextProblem(std::string_view text) {
    std::size_t character = 0;
    for (std::size_t i = 0; i < text.size(); ++character) {
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) return "the text is not UTF-8";
        if (length > 1)
            return "character " + std::to_string(character + 1) + " \"" +
                   std::string(text.substr(i, length)) + "\" is not a printable ASCII character";
        i += length;
    }
    if (const auto problem = EntryTextProblem(text)) return *problem;
    return {};
}

// A field in double quotes for a reason: whole if short, else its first whole characters and
// "...".
std::string Quoted(std::string_view field) {
    if (field.size() <= kQuotedBytes) return "\"" + std::string(field) + "\"";
    std::size_t cut = kQuotedBytes;
    // Back to the start of a UTF-8 sequence, so that no character is split.
    while (cut > 0 && (static_cast<unsigned char>(field[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + std::string(field.substr(0, cut)) + "...\"";
}

// The entry number of a row (from 1), or 0 when the field is no whole number.
std::size_t EntryNumber(std::string_view field) {
    if (field.empty() || field.size() > 6) return 0;
    std::size_t number = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + static_cast<std::size_t>(c - '0');
    }
    return number;
}

bool IsHeader(const Record& record) {
    static const char* const kHeader[kFieldCount] = {"list", "entry", "text"};
    if (!record.broken.empty() || record.fields.size() != kFieldCount) return false;
    for (std::size_t i = 0; i < kFieldCount; ++i)
        if (!SameIgnoringCase(record.fields[i], kHeader[i])) return false;
    return true;
}

}  // namespace

const std::vector<std::string>& CsvListNames() {
    static const std::vector<std::string> names = {"vehicles", "trailers", "conditions",
                                                   "brakes",   "examiner", "company"};
    return names;
}

int CsvListIndex(std::string_view name) {
    const auto& names = CsvListNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (SameIgnoringCase(names[i], name)) return static_cast<int>(i);
    return -1;
}

CsvContent ParseListCsv(std::string_view bytes, const std::vector<std::size_t>& listSizes) {
    CsvContent content;
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        bytes.remove_prefix(kByteOrderMark.size());
    const std::vector<Record> records = SplitRecords(bytes);
    if (records.empty() || !IsHeader(records.front())) {
        content.problems.push_back({1, "the first row is not the header \"list,entry,text\"", {}});
        return content;
    }
    std::set<std::pair<int, std::size_t>> seen;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const Record& record = records[r];
        if (IsEmptyRow(record)) continue;
        auto refuse = [&](std::string reason) {
            content.problems.push_back({record.row, std::move(reason), {}});
        };
        if (!record.broken.empty()) {
            refuse(record.broken);
            continue;
        }
        if (record.fields.size() != kFieldCount) {
            refuse(std::to_string(record.fields.size()) + " fields, not 3 (list,entry,text)");
            continue;
        }
        const std::string& listName = record.fields[0];
        const int list = CsvListIndex(listName);
        if (list < 0) {
            refuse("unknown list " + Quoted(listName));
            continue;
        }
        const std::size_t size =
            static_cast<std::size_t>(list) < listSizes.size() ? listSizes[list] : 0;
        const std::size_t number = EntryNumber(record.fields[1]);
        if (number < 1 || number > size) {
            refuse("entry " + Quoted(record.fields[1]) + " is not a number from 1 to " +
                   std::to_string(size) + " for " + CsvListNames()[list]);
            continue;
        }
        if (!seen.insert({list, number}).second) {
            refuse(CsvListNames()[list] + " entry " + std::to_string(number) + " appears twice");
            continue;
        }
        if (const std::string problem = TextProblem(record.fields[2]); !problem.empty()) {
            content.problems.push_back(
                {record.row, problem, CsvEntry{list, static_cast<int>(number - 1), record.fields[2]}});
            continue;
        }
        content.entries.push_back({list, static_cast<int>(number - 1), record.fields[2]});
    }
    return content;
}

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string FormatListCsv(const std::vector<CsvEntry>& entries) {
    std::string csv = "list,entry,text\r\n";
    for (const CsvEntry& entry : entries) {
        std::string_view text = entry.text;
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        const auto& names = CsvListNames();
        const std::string name =
            entry.list >= 0 && static_cast<std::size_t>(entry.list) < names.size()
                ? names[static_cast<std::size_t>(entry.list)]
                : std::string();
        csv += name + ',' + std::to_string(entry.entry + 1) + ',' + CsvField(text) + "\r\n";
    }
    return csv;
}

}  // namespace lists
