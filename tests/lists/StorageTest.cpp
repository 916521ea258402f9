/*
 * Tests how the storage folder is chosen, how an instrument folder is named, and how list files
 * are written. FakeMachine stands in for the machine: FindStorageDir receives callbacks for
 * environment lookup, the site digest, whether a folder exists, the documents folder and the
 * program folder. Each test varies one of these to take each branch. The file tests run in a
 * TempDir and check that ReplaceFile either writes the whole new content or leaves the old file
 * untouched, and that it reports failures as EInOutError.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "base/EInOutError.h"
#include "lists/EInstCode.h"
#include "lists/EStorePath.h"
#include "lists/InstrumentFolder.h"
#include "lists/ListFileIO.h"
#include "lists/StorageDir.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

using namespace lists;

namespace {

// Reads the bytes directly with a stream, so the checks do not depend on ReadWholeFile, which is
// itself under test.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names are looked up exactly as stored in env, and existingDir is the only folder that counts as
// existing.
struct FakeMachine {
    std::map<std::string, std::string> env;
    std::string digest;
    std::string existingDir;
    std::string documents = "/home/u/Documents";
    std::string program = "/opt/rostermate";

    // The lambdas capture this, so the returned environment must not outlive its FakeMachine.
    StorageEnvironment Environment() const {
        return {[this](const std::string& name) {
                    auto it = env.find(name);
                    return it == env.end() ? std::string() : it->second;
                },
                digest, [this](const std::string& dir) { return dir == existingDir; },
                [this] { return documents; }, [this] { return program; }};
    }
};

}  // namespace

TEST(StorageDir, SiteKeyIsUpperCasedAndCutAfterTheDash) {
    EXPECT_EQ(SiteKey("corp-north", "\\\\dc1"), "CORP-NO");
    EXPECT_EQ(SiteKey("abc", "def"), "AB");
    EXPECT_EQ(SiteKey("", ""), "");
    // Only a to z are upper-cased, so the two bytes above 126 pass through unchanged, and a key
    // this short is not cut.
    EXPECT_EQ(SiteKey("x-", "é"), "X-\xc3\xa9");  // only a to z change; short keys stay whole
    EXPECT_EQ(Sha1("abc").size(), 20u);
    // Forty hex digits become the 20 raw bytes that Sha1 returns. Text that is not hex, or is
    // empty, gives the empty string.
    EXPECT_EQ(SiteDigestFromHex("a9993e364706816aba3e25717850c26c9cd0d89d"), Sha1("abc"));
    EXPECT_EQ(SiteDigestFromHex("not hex"), "");
    EXPECT_EQ(SiteDigestFromHex(""), "");
}

TEST(StorageDir, HomeShareRootIsTheServerPart) {
    // The root keeps the leading backslashes and the server name with one trailing backslash. With
    // nothing after the server, only the two backslashes remain.
    EXPECT_EQ(HomeShareRoot("\\\\server\\share\\user"), "\\\\server\\");
    EXPECT_EQ(HomeShareRoot("\\\\server"), "\\\\");
    EXPECT_EQ(HomeShareRoot(""), "");
}

TEST(StorageDir, SiteNetworkHomeShareWhenTheDigestMatchesAndTheFolderExists) {
    FakeMachine machine;
    machine.env = {{"userdomain", "corp-north"},
                   {"logonserver", "\\\\dc1"},
                   {"homeshare", "\\\\files\\home\\u"}};
    // The digest of the key that this domain and logon server produce ("CORP-NO" above) makes the
    // machine count as the site network. The folder is then taken on the home share's root.
    machine.digest = Sha1("CORP-NO");
    machine.existingDir = "\\\\files\\Data/AppData/Rostermate/";
    EXPECT_EQ(FindStorageDir(machine.Environment()), machine.existingDir);

    // The digest still matches, but without the share folder the documents folder is used.
    machine.existingDir.clear();  // the share's folder is missing: documents as elsewhere
    EXPECT_EQ(FindStorageDir(machine.Environment()), "/home/u/Documents/Corvane/Rostermate/");

    machine.existingDir = "\\\\files\\Data/AppData/Rostermate/";
    // An empty digest matches no key, so the existing share folder is ignored.
    machine.digest.clear();  // a build for no site network never takes the share
    EXPECT_EQ(FindStorageDir(machine.Environment()), "/home/u/Documents/Corvane/Rostermate/");
}

TEST(StorageDir, FallsBackToTheProgramFolderThenToNothing) {
    FakeMachine machine;
    machine.documents.clear();
    // Without a documents folder, the same subfolders are placed under the program folder; with
    // neither folder, the result is empty.
    EXPECT_EQ(FindStorageDir(machine.Environment()), "/opt/rostermate/Corvane/Rostermate/");
    machine.program.clear();
    EXPECT_EQ(FindStorageDir(machine.Environment()), "");
}

TEST(InstrumentFolder, NamesTheFolderAfterAValidInstrumentNumber) {
    // As these examples show, "A1234XYZ" names its folder "A1234", while the shorter "A12" is used
    // whole.
    EXPECT_EQ(InstrumentFolder("/s/", "A1234XYZ"), "/s/A1234/");
    EXPECT_EQ(InstrumentFolder("/s/", "A12"), "/s/A12/");
    // An empty storage folder is refused with EStorePath rather than EInstCode.
    EXPECT_THROW(InstrumentFolder("", "A1234"), EStorePath);
    try {
        InstrumentFolder("/s/", "?####");
        FAIL();
    } catch (const EInstCode& e) {
        // The message quotes the number after SafeFileName, so "?" and "/" appear as "_".
        EXPECT_EQ(e.Message(), "Not a valid instrument number \"_####\"");
    }
    try {
        InstrumentFolder("/s/", "A12/4");
        FAIL();
    } catch (const EInstCode& e) {
        EXPECT_EQ(e.Message(), "Not a valid instrument number \"A12_4\"");
    }
    EXPECT_THROW(InstrumentFolder("/s/", "A0000"), EInstCode);
    EXPECT_THROW(InstrumentFolder("/s/", ""), EInstCode);
    EXPECT_THROW(InstrumentFolder("/s/", "A"), EInstCode);
}

TEST(ListFileIO, ReplacesReadsAndCreatesFolders) {
    TempDir dir;
    const std::string folder = dir.Path() + "/a/b/";
    EXPECT_TRUE(ForceDirectories(folder));
    // A second call on an existing folder still returns true, but an empty path throws.
    EXPECT_TRUE(ForceDirectories(folder));  // already there
    EXPECT_THROW(ForceDirectories(""), EInOutError);

    const std::string path = folder + "Brakes.ID";
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(folder));  // a folder is not a file
    // The explicit length of 9 keeps the NUL, which must read back byte for byte. The shorter
    // replacement that follows must leave no tail of the old content.
    ReplaceFile(path, std::string("one\r\n\0two", 9));
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(ReadWholeFile(path), std::string("one\r\n\0two", 9));
    ReplaceFile(path, "short");
    EXPECT_EQ(ReadWholeFile(path), "short");
    // The target file is the only entry in the folder, so a replace leaves no side file behind.
    EXPECT_EQ(std::filesystem::directory_iterator(folder)->path().filename(), "Brakes.ID");

    try {
        ReadWholeFile(folder + "missing.ID");
        FAIL();
    } catch (const EInOutError& e) {
        // The error carries a positive system error number and a non-empty message.
        EXPECT_GT(e.ErrorCode(), 0);
        EXPECT_FALSE(e.Message().empty());
    }
}

TEST(ListFileIO, AFailedWriteLeavesTheOldFileWhole) {
    TempDir dir;
    const std::string path = dir.Path() + "/Vehicles.ID";
    ReplaceFile(path, std::string(100, 'o'));
    try {
        // While full is in scope, writes are limited to 200 bytes, so the 1782-byte replacement
        // fails and the old 100 bytes must survive.
        FileSizeLimit full(200);
        ReplaceFile(path, std::string(1782, 'n'));
        FAIL() << "a write past the limit must fail";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "File too large");
    }
    EXPECT_EQ(ReadFile(path), std::string(100, 'o'));
    // Nothing is left behind beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(ListFileIO, AReadOnlyFolderIsReportedWithTheSystemsReason) {
    // Root ignores permission bits, so the write would succeed and the test could not show a
    // failure.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    TempDir dir;
    const std::string path = dir.Path() + "/Vehicles.ID";
    ReplaceFile(path, "old");
    // With only read and search permission on the folder, entries in it can be neither created nor
    // renamed, so the replace fails. The search for "ermission denied" accepts either case of the
    // first letter.
    std::filesystem::permissions(
        dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    try {
        ReplaceFile(path, "new");
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_NE(e.Message().find("ermission denied"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(ReadFile(path), "old");
}
