#include <gtest/gtest.h>

#include "lists/ListCsv.h"

using namespace lists;

namespace {

const std::vector<std::size_t> kSizes = {99, 70, 16, 4, 8, 1};

std::vector<std::size_t> ProblemRows(const CsvContent& content) {
    std::vector<std::size_t> rows;
    for (const CsvProblem& problem : content.problems) rows.push_back(problem.row);
    return rows;
}

}  // namespace

// What is written reads back as the same entries: padding dropped, a comma or a quote in the
// text quoted, rows in CR LF, entries numbered from 1.
TEST(ListCsv, WrittenFileReadsBackAsTheSameEntries) {
    const std::vector<CsvEntry> entries = {{0, 0, "Plant 1         "},
                                           {0, 98, "Say \"hi\", then "},
                                           {2, 3, "  lead blanks"},
                                           {5, 0, ""}};
    const std::string csv = FormatListCsv(entries);
    EXPECT_EQ(csv,
              "list,entry,text\r\n"
              "vehicles,1,Plant 1\r\n"
              "vehicles,99,\"Say \"\"hi\"\", then\"\r\n"
              "conditions,4,  lead blanks\r\n"
              "company,1,\r\n");
    const CsvContent read = ParseListCsv(csv, kSizes);
    ASSERT_TRUE(read.problems.empty()) << read.problems.front().reason;
    ASSERT_EQ(read.entries.size(), 4u);
    EXPECT_EQ(read.entries[0].text, "Plant 1");
    EXPECT_EQ(read.entries[1].list, 0);
    EXPECT_EQ(read.entries[1].entry, 98);
    EXPECT_EQ(read.entries[1].text, "Say \"hi\", then");
    EXPECT_EQ(read.entries[2].text, "  lead blanks");
    EXPECT_EQ(read.entries[3].list, 5);
    EXPECT_EQ(read.entries[3].text, "");
}

// As a spreadsheet saves it: a byte order mark, LF line ends, names in other letter case,
// an empty row, the commas of a row once formatted, no line end after the last row.
TEST(ListCsv, ReadsWhatASpreadsheetSaves) {
    const CsvContent read = ParseListCsv(
        "\xEF\xBB\xBFList,Entry,Text\nBrakes,4,Hand brake\n\n,,\nEXAMINER,08,\"J. Smith, Jr\"",
        kSizes);
    ASSERT_TRUE(read.problems.empty()) << read.problems.front().reason;
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].list, 3);
    EXPECT_EQ(read.entries[0].entry, 3);
    EXPECT_EQ(read.entries[1].list, 4);
    EXPECT_EQ(read.entries[1].entry, 7);
    EXPECT_EQ(read.entries[1].text, "J. Smith, Jr");
}

// Each bad row is named with its row number and its reason; nothing is cut or blanked.
TEST(ListCsv, EveryBadRowIsReportedWithItsRow) {
    const std::string csv =
        "list,entry,text\r\n"               // 1
        "vehicles,1,Good\r\n"               // 2
        "lorries,1,Truck\r\n"               // 3 unknown list
        "vehicles,0,Zero\r\n"               // 4 entries count from 1
        "company,2,Second\r\n"              // 5 the company list has one entry
        "trailers,two,Text\r\n"             // 6 no number
        "vehicles,1,Again\r\n"              // 7 the same entry twice
        "brakes,1,Stop!\r\n"                // 8 "!"
        "brakes,2,Seventeen chars..\r\n"    // 9 too long
        "brakes,3,Tab\there\r\n"            // 10 control character
        "examiner,1,Jos\xC3\xA9\r\n"        // 11 outside ASCII
        "examiner,2,Bad\xE9\r\n"            // 12 not UTF-8
        "examiner,3\r\n"                    // 13 two fields
        "examiner,4,x\"y\r\n"               // 14 a stray quote
        "examiner,5,\"ok\"x\r\n"            // 15 text after the closing quote
        "conditions,16,Last good\r\n"       // 16
        "conditions,1,\"never closed\r\n";  // 17
    const CsvContent read = ParseListCsv(csv, kSizes);
    EXPECT_EQ(ProblemRows(read),
              (std::vector<std::size_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17}));
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[1].text, "Last good");
    auto reason = [&](std::size_t row) {
        for (const CsvProblem& problem : read.problems)
            if (problem.row == row) return problem.reason;
        return std::string();
    };
    EXPECT_NE(reason(3).find("lorries"), std::string::npos);
    EXPECT_NE(reason(5).find("1 to 1"), std::string::npos);
    EXPECT_NE(reason(7).find("twice"), std::string::npos);
    EXPECT_NE(reason(8).find("\"!\""), std::string::npos);
    EXPECT_NE(reason(9).find("17 characters"), std::string::npos);
    EXPECT_NE(reason(10).find("0x09"), std::string::npos);
    EXPECT_NE(reason(11).find("character 4"), std::string::npos);
    EXPECT_NE(reason(12).find("UTF-8"), std::string::npos);
    EXPECT_NE(reason(17).find("not closed"), std::string::npos);
}

TEST(ListCsv, AFileWithoutTheHeaderIsRefusedAtRowOne) {
    for (const char* csv : {"", "vehicles,1,Plant\r\n", "list;entry;text\r\n"}) {
        const CsvContent read = ParseListCsv(csv, kSizes);
        EXPECT_EQ(ProblemRows(read), std::vector<std::size_t>{1}) << csv;
        EXPECT_TRUE(read.entries.empty());
    }
}

// A reason quotes what the row holds, but a field the length of a page only in its first words:
// the reasons end up in messages.
TEST(ListCsv, AReasonQuotesALongFieldOnlyInPart) {
    const std::string longName(5000, 'v');
    const std::string longNumber(5000, '7');
    const std::string euros = "\xE2\x82\xAC";  // three bytes each: a cut must not split one
    std::string manyEuros;
    for (int i = 0; i < 100; ++i) manyEuros += euros;
    const std::string csv = "list,entry,text\r\n" + longName + ",1,a\r\n" + "vehicles," +
                            longNumber + ",b\r\n" + manyEuros + ",1,c\r\n";
    const CsvContent read = ParseListCsv(csv, kSizes);
    ASSERT_EQ(ProblemRows(read), (std::vector<std::size_t>{2, 3, 4}));
    for (const CsvProblem& problem : read.problems) {
        EXPECT_LT(problem.reason.size(), 120u) << problem.row;
        EXPECT_NE(problem.reason.find("...\""), std::string::npos) << problem.reason;
    }
    EXPECT_NE(read.problems[0].reason.find("unknown list \"vvvv"), std::string::npos);
    EXPECT_NE(read.problems[1].reason.find("entry \"7777"), std::string::npos);
    // Whole characters only, right up to the cut.
    const std::string& cut = read.problems[2].reason;
    const std::size_t open = cut.find('"') + 1;
    const std::size_t dots = cut.find("...\"");
    EXPECT_EQ((dots - open) % euros.size(), 0u);
    EXPECT_EQ(cut.substr(open, euros.size()), euros);
    // A field that fits is quoted whole.
    EXPECT_EQ(ParseListCsv("list,entry,text\r\nlorries,1,x\r\n", kSizes).problems.at(0).reason,
              "unknown list \"lorries\"");
}
