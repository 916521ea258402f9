#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/EInOutError.h"
#include "cli/Snapshot.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

using namespace cli;
namespace fs = std::filesystem;

namespace {

std::vector<std::vector<std::string>> DefaultSizedLists() {
    std::vector<std::vector<std::string>> entries;
    for (const std::size_t size : {99, 70, 16, 4, 8, 1})
        entries.emplace_back(size, std::string(16, 'x'));
    return entries;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

// Two snapshots of one second get a folder each; one that cannot be finished (the disk full at
// its third list) leaves no folder that would pass for something to restore from.
TEST(CliSnapshot, EachSnapshotIsWholeOrNotThere) {
    TempDir instrument;
    const std::time_t when = 1'800'000'000;
    const auto entries = DefaultSizedLists();
    const std::string first = SaveSnapshot(instrument.Path(), when, {3}, entries);
    const std::string second = SaveSnapshot(instrument.Path(), when, {3}, entries);
    EXPECT_NE(first, second);
    EXPECT_EQ(fs::file_size(second + "Brakes.ID"), 4u * 18u);
    {
        FileSizeLimit diskFull(1000);  // Conditions.ID and Brakes.ID fit, Vehicles.ID does not
        EXPECT_THROW(SaveSnapshot(instrument.Path(), when + 1, {2, 3, 0}, entries), EInOutError);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(instrument.Path() + "/snapshots"),
                            fs::directory_iterator()),
              2);
}

// The change log gets its header once, then rows appended run after run; texts that hold a
// comma or a quote are quoted as a spreadsheet reads them.
TEST(CliSnapshot, ChangeLogKeepsOneHeaderAndQuotesTexts) {
    TempDir instrument;
    AppendChangeLog(instrument.Path(), 1'800'000'000, "A1234",
                    {{0, 0, "Old             ", "Truck \"7\", big "}});
    AppendChangeLog(instrument.Path(), 1'800'000'060, "A1234", {});
    AppendChangeLog(instrument.Path(), 1'800'000'060, "A1234", {{5, 0, "Acme", "Acme, Ltd"}});
    std::istringstream log(ReadFile(instrument.Path() + "/changes.csv"));
    std::vector<std::string> rows;
    for (std::string row; std::getline(log, row);) rows.push_back(row);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "time,user,instrument,list,entry,old text,new text\r");
    const std::string user = UserName();
    EXPECT_NE(rows[1].find("," + user + ",A1234,vehicles,1,Old,\"Truck \"\"7\"\", big\"\r"),
              std::string::npos)
        << rows[1];
    EXPECT_NE(rows[2].find(",A1234,company,1,Acme,\"Acme, Ltd\"\r"), std::string::npos) << rows[2];
}
