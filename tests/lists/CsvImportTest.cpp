// A spreadsheet's lists brought in as a list file is loaded: the same cleaning and the same
// marks, long entries known before they are cut, rows that name no entry left out and said.
#include <gtest/gtest.h>

#include <vector>

#include "lists/CsvImport.h"
#include "lists/ListFile.h"
#include "lists/ListModel.h"

namespace {

class Rows final : public ListCells {
  public:
    explicit Rows(int count) : rows_(static_cast<std::size_t>(count), "untouched") {}
    int RowCount() const override { return static_cast<int>(rows_.size()); }
    std::string Cell(int row) const override { return rows_.at(static_cast<std::size_t>(row)); }
    void SetCell(int row, const std::string& text) override {
        rows_.at(static_cast<std::size_t>(row)) = text;
    }
    std::vector<std::string> rows_;
};

const std::vector<std::size_t> kSizes{99, 70, 16, 4, 8, 1};

}  // namespace

TEST(CsvImportTest, EntriesAreCleanedAndMarkedExactlyAsALoadedListFileIs) {
    // The same four brake types, once as a spreadsheet (UTF-8) and once as a list file (8-bit).
    const std::string csv =
        "list,entry,text\r\n"
        "brakes,1,Service\r\n"
        "brakes,2,Hand!brake\r\n"
        "brakes,3,Fu\xC3\x9F\tbrake\r\n"  // a sharp s and a tab
        "brakes,4,\xE2\x82\xAC uro\r\n";  // a euro sign: no 8-bit character at all
    const std::string file = std::string("Service\r\nHand!brake\r\nFu\xDF\tbrake\r\n") +
                             "\x7F uro\r\n";

    Rows imported(4), loaded(4);
    TCorruptBits importMarks, loadMarks;
    const lists::CsvImportPlan plan = lists::PlanCsvImport(csv, kSizes);
    EXPECT_TRUE(plan.ignored.empty());
    EXPECT_TRUE(plan.tooLong.empty());
    const lists::CsvImportResult result =
        lists::ApplyCsvImport(plan, [&](int list) { return list == 3 ? &imported : nullptr; },
                              importMarks);
    const auto entries = lists::ParseListFile(file, 4);
    for (int k = 0; k < 4; ++k)
        StoreEntry(loaded, loadMarks, 3, k, lists::FitEntry(entries[static_cast<std::size_t>(k)]));

    EXPECT_EQ(imported.rows_, loaded.rows_);
    EXPECT_EQ(imported.rows_[1], "Hand brake      ");
    EXPECT_EQ(imported.rows_[3], "  uro           ");
    for (int k = 0; k < 4; ++k) EXPECT_EQ(importMarks.IsSet(3, k), loadMarks.IsSet(3, k)) << k;
    EXPECT_FALSE(importMarks.IsSet(3, 0));
    EXPECT_TRUE(importMarks.IsSet(3, 2));
    EXPECT_EQ(result.taken, 4);
    EXPECT_EQ(result.marked, 3);
}

TEST(CsvImportTest, LongEntriesAreKnownBeforeTheyAreCutAndRowsWithoutAnEntryAreLeftOut) {
    const std::string csv =
        "\xEF\xBB\xBFlist,entry,text\n"
        "vehicles,2,Articulated FL20019\n"
        "company,1,\"Corvane, Ltd\"\n"
        "vehicles,100,Beyond the list\n"
        "vans,1,No such list\n"
        "vehicles,2,Twice\n"
        "trailers,x,Not a number\n"
        "trailers,3,\"Open quote\n";
    const lists::CsvImportPlan plan = lists::PlanCsvImport(csv, kSizes);
    ASSERT_EQ(plan.tooLong.size(), 1u);
    EXPECT_EQ(plan.tooLong[0].list, 0);
    EXPECT_EQ(plan.tooLong[0].entry, 1);
    EXPECT_EQ(plan.tooLong[0].text, "Articulated FL20019");
    std::vector<std::size_t> ignoredRows;
    for (const lists::CsvProblem& problem : plan.ignored) ignoredRows.push_back(problem.row);
    EXPECT_EQ(ignoredRows, (std::vector<std::size_t>{4, 5, 6, 7, 8}));

    Rows vehicles(99), company(1);
    TCorruptBits marks;
    const lists::CsvImportResult result = lists::ApplyCsvImport(
        plan,
        [&](int list) -> ListCells* {
            return list == 0 ? &vehicles : list == 5 ? &company : nullptr;
        },
        marks);
    EXPECT_EQ(result.taken, 2);
    EXPECT_EQ(result.marked, 0);
    EXPECT_EQ(vehicles.rows_[1], "Articulated FL20");
    EXPECT_EQ(company.rows_[0], "Corvane, Ltd    ");
    // What the file does not name stays as it was.
    EXPECT_EQ(vehicles.rows_[0], "untouched");
}

TEST(CsvImportTest, TextThatIsNoUtf8StandsByteForByteAndEachCharacterIsOne) {
    EXPECT_EQ(lists::EntryBytesOfUtf8("Caf\xC3\xA9"), "Caf\xE9");
    EXPECT_EQ(lists::EntryBytesOfUtf8("\xF0\x9F\x9A\x9A!"), "\x7F!");
    EXPECT_EQ(lists::EntryBytesOfUtf8("ab\xE9z"), "ab\xE9z");
    EXPECT_EQ(lists::EntryBytesOfUtf8("\xE2\x82"), "\xE2\x82");
}
