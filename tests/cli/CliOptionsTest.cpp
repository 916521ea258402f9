/*
 * Tests command-line parsing: ParseOptions takes repeated, comma-joined or "=" forms of --port and
 * --list, accepts a COM prefix and any letter case, and RunCli exits with status 2 on each
 * argument line it cannot follow.
 */
#include <gtest/gtest.h>

#include "cli/CliOptions.h"
#include "cli/Commands.h"

using namespace cli;

TEST(CliOptions, ListsAndPortsAreTakenInAnyOrderAndSpelling) {
    const Options options = ParseOptions({"read", "--list", "company,brakes", "--port=COM12",
                                          "--port", "3", "--list=Vehicles", "--dir", "x"});
    EXPECT_EQ(options.command, Command::Read);
    EXPECT_EQ(options.ports, (std::vector<int>{12, 3}));
    // Ports keep the order given ({12, 3}), but lists come out by list number: Vehicles 0, brakes
    // 3 and company 5 give {0, 3, 5} although company was named first.
    EXPECT_EQ(options.lists, (std::vector<int>{0, 3, 5}));
    // Without --list, all six lists are chosen.
    EXPECT_EQ(ParseOptions({"write", "--port", "1"}).lists.size(), 6u);
    // Several values after one option; the command may come after them.
    const Options many = ParseOptions(
        {"--port", "9", "COM10", "--list", "examiner", "trailers", "read", "--dir", "x"});
    EXPECT_EQ(many.command, Command::Read);
    EXPECT_EQ(many.ports, (std::vector<int>{9, 10}));
    EXPECT_EQ(many.lists, (std::vector<int>{1, 4}));
}

TEST(CliOptions, CommandLinesThatCannotBeFollowedExitWithTwo) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {},
             {"fly"},
             {"info"},
             {"read", "--port", "0"},
             {"read", "--port", "9", "--port", "COM9"},
             {"read", "--port", "9", "--list", "lorries"},
             {"info", "--port", "9", "--dir", "x"},
             {"read", "--port", "9", "--dry-run"},
             {"export", "--dir", "x"},
             {"import", "--csv", "x", "--dir", "y", "--port", "9"},
             {"info", "--port", "9", "--port", "10", "--bluetooth", "0123456789AB"},
             {"ports", "--json=yes"},
             {"read", "--port"},
         })
        EXPECT_EQ(RunCli(arguments), 2) << ::testing::PrintToString(arguments);
}
