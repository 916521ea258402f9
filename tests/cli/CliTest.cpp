#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "support/RunProgram.h"
#include "support/ScopedEnv.h"
#include "support/SimulatedInstrument.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* const kStems[] = {"Vehicles", "Trailers", "Conditions",
                              "Brakes",   "Examiner", "Company"};
const int kFirstRegister[] = {48, 147, 235, 251, 227, 255};
const int kSizes[] = {99, 70, 16, 4, 8, 1};

std::string Reversed(std::string text) {
    return {text.rbegin(), text.rend()};
}

std::string Padded(std::string text) {
    text.resize(16, ' ');
    return text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The list file the window would save for these entries.
std::string ListFile(const std::vector<std::string>& entries) {
    std::string bytes;
    for (const std::string& entry : entries) bytes += Padded(entry) + "\r\n";
    return bytes;
}

QJsonObject JsonLine(const std::string& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    return document.object();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Private port folder, home and documents; simulated instruments published there on lines that
// start cooked at 9600 8N1.
class CliTest : public ::testing::Test {
  protected:
    SimulatedInstrument& Start(int com, const std::string& serial = "A1234",
                               SimulatedInstrument::Settings settings = {}) {
        settings.identity.serial = serial;
        settings.cookedLine = true;
        instruments.push_back(std::make_unique<SimulatedInstrument>(settings));
        SimulatedInstrument& instrument = *instruments.back();
        fs::create_symlink(instrument.DevicePath(), ports.Path() + "/COM" + std::to_string(com));
        return instrument;
    }

    ProgramRun Cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), ROSTERMATE_CLI);
        return RunProgram(arguments, 60s);
    }

    std::string Storage(const std::string& number) const {
        return home.Path() + "/Documents/Corvane/Rostermate/" + number + "/";
    }

    // The entries of a list as the instrument holds them.
    static std::vector<std::string> Held(const SimulatedInstrument& instrument, int list) {
        std::vector<std::string> entries;
        for (int k = 0; k < kSizes[list]; ++k)
            entries.push_back(Reversed(instrument.Register(kFirstRegister[list] + k)));
        return entries;
    }

    TempDir ports, sysfs, home, work;
    ScopedEnv portsEnv{"ROSTERMATE_PORTS", ports.Path()};
    ScopedEnv sysfsEnv{"ROSTERMATE_SYSFS", sysfs.Path()};
    ScopedEnv homeEnv{"HOME", home.Path()};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", home.Path() + "/.config"};
    std::vector<std::unique_ptr<SimulatedInstrument>> instruments;
};

}  // namespace

TEST_F(CliTest, PortsAndInfoIdentifyWithoutSettingTheClock) {
    SimulatedInstrument& instrument = Start(9);
    const ProgramRun ports = Cli({"ports", "--json"});
    ASSERT_EQ(ports.status, 0) << ports.err;
    const QJsonObject port = JsonLine(Lines(ports.out).at(0));
    EXPECT_EQ(port["port"].toInt(), 9);
    EXPECT_EQ(port["device"].toString().toStdString(), instrument.DevicePath());

    const ProgramRun info = Cli({"info", "--port", "9", "--json"});
    ASSERT_EQ(info.status, 0) << info.err;
    const QJsonObject object = JsonLine(info.out);
    EXPECT_EQ(object["port"].toInt(), 9);
    EXPECT_EQ(object["serial"].toString(), "A1234");
    EXPECT_FALSE(object["type"].toString().isEmpty());
    EXPECT_FALSE(object["software"].toString().isEmpty());
    EXPECT_EQ(object["calibration"].toString(), "31-Mar-2027");
    EXPECT_TRUE(object["calibration_days"].isDouble());
    EXPECT_TRUE(object["clock_offset_s"].isDouble());
    EXPECT_TRUE(QString(object["clock"].toString()).startsWith("20"));
    EXPECT_FALSE(object.contains("error"));
    // Identified, but no "D": the clock stays as the instrument keeps it.
    const std::string received = instrument.Received();
    EXPECT_NE(received.find("!?####Q"), std::string::npos) << received;
    EXPECT_EQ(received.find("A1234D"), std::string::npos) << received;

    const ProgramRun setTime = Cli({"set-time", "--port", "9"});
    ASSERT_EQ(setTime.status, 0) << setTime.err;
    EXPECT_NE(instrument.Received().find("!A1234D"), std::string::npos);
}

// Every list read and saved as the window saves it, compared with the registers: an entry with
// a character the lists cannot hold is stored blanked, as Load stores it, and the read succeeds.
TEST_F(CliTest, ReadSavesEveryListAsTheInstrumentHoldsIt) {
    SimulatedInstrument& instrument = Start(9);
    instrument.SetRegister(48 + 3, Reversed(Padded("Digger\x07 7")));
    instrument.SetRegister(255, Reversed(Padded("Acme, \"Ltd\"")));
    const ProgramRun run = Cli({"read", "--port", "9"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (int list = 0; list < 6; ++list) {
        std::vector<std::string> held = Held(instrument, list);
        if (list == 0) held[3] = "Digger  7       ";
        EXPECT_EQ(ReadFile(Storage("A1234") + kStems[list] + ".ID"), ListFile(held))
            << kStems[list];
    }
    EXPECT_NE(run.out.find("COM9"), std::string::npos);

    // Into a folder of one's choice, some lists only; the CSV export keeps the texts as they are.
    const std::string dir = work.Path() + "/one";
    fs::create_directories(dir);
    WriteFile(dir + "/Company.ID.kIlLed", "half a save");  // a save killed half-way
    const ProgramRun some = Cli(
        {"read", "--port", "9", "--dir", dir, "--list", "company", "--list", "brakes", "--json"});
    ASSERT_EQ(some.status, 0) << some.err;
    EXPECT_EQ(JsonLine(some.out)["entries"].toInt(), 5);
    EXPECT_EQ(ReadFile(dir + "/Brakes.ID"), ListFile(Held(instrument, 3)));
    EXPECT_FALSE(fs::exists(dir + "/Vehicles.ID"));
    EXPECT_FALSE(fs::exists(dir + "/Company.ID.kIlLed"));
    const std::string csv = work.Path() + "/lists.csv";
    ASSERT_EQ(Cli({"export", "--dir", dir, "--csv", csv, "--list", "company"}).status, 0);
    EXPECT_EQ(ReadFile(csv), "list,entry,text\r\ncompany,1,\"Acme, \"\"Ltd\"\"\"\r\n");
}

// Lists from a CSV file to the instrument: the registers then hold the files' entries, what the
// instrument held before is kept as a snapshot that can be written back, and each changed entry
// is in the change log. A dry run afterwards finds nothing to change and writes nothing.
TEST_F(CliTest, WriteSendsTheListsKeepsASnapshotAndLogsEachChange) {
    SimulatedInstrument& instrument = Start(9);
    const std::vector<std::string> before = Held(instrument, 3);
    const std::string dir = work.Path() + "/fleet";
    const std::string csv = work.Path() + "/brakes.csv";
    WriteFile(csv, "list,entry,text\nbrakes,1,Disc\nbrakes,3,\"Drum, rear\"\n");
    ASSERT_EQ(Cli({"import", "--csv", csv, "--dir", dir}).status, 0);
    EXPECT_EQ(ReadFile(dir + "/Brakes.ID"), ListFile({"Disc", "", "Drum, rear", ""}));
    // A line after the list's last entry is left out, as Load leaves it, and said.
    WriteFile(dir + "/Brakes.ID", ListFile({"Disc", "", "Drum, rear", "", "Beyond"}));

    const ProgramRun dry =
        Cli({"write", "--port", "9", "--dir", dir, "--list", "brakes", "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.err.find("Brakes.ID line 5: text beyond the list's last entry"),
              std::string::npos)
        << dry.err;
    EXPECT_EQ(Lines(dry.out).size(), 5u) << dry.out;  // four changes and the summary
    EXPECT_NE(
        dry.out.find("brakes 3: \"" + before[2].substr(0, before[2].find_last_not_of(' ') + 1) +
                     "\" -> \"Drum, rear\""),
        std::string::npos)
        << dry.out;
    EXPECT_EQ(Held(instrument, 3), before);
    EXPECT_FALSE(fs::exists(Storage("A1234")));

    const ProgramRun write =
        Cli({"write", "--port", "9", "--dir", dir, "--list", "brakes", "--json"});
    ASSERT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(Held(instrument, 3), (std::vector<std::string>{Padded("Disc"), Padded(""),
                                                             Padded("Drum, rear"), Padded("")}));
    const QJsonObject result = JsonLine(write.out);
    EXPECT_EQ(result["changed"].toInt(), 4);
    const std::string snapshot = result["snapshot"].toString().toStdString();
    EXPECT_EQ(ReadFile(snapshot + "Brakes.ID"), ListFile(before));
    const std::vector<std::string> log = Lines(ReadFile(Storage("A1234") + "changes.csv"));
    ASSERT_EQ(log.size(), 5u);
    EXPECT_NE(log[3].find(",A1234,brakes,3,"), std::string::npos) << log[3];
    EXPECT_NE(log[3].find(",\"Drum, rear\""), std::string::npos) << log[3];

    const ProgramRun again =
        Cli({"write", "--port", "9", "--dir", dir, "--list", "brakes", "--dry-run", "--json"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(JsonLine(again.out)["changes"].toArray().isEmpty());

    // Undoing is writing the snapshot back.
    ASSERT_EQ(Cli({"write", "--port", "9", "--dir", snapshot, "--list", "brakes"}).status, 0);
    EXPECT_EQ(Held(instrument, 3), before);
}

// A file the window's Load would have to change is refused before anything goes to any
// instrument, not even the serial number query; so is a CSV file with a bad row.
TEST_F(CliTest, FilesThatLoadWouldChangeAreRefusedAndNothingIsSent) {
    SimulatedInstrument& first = Start(9);
    SimulatedInstrument& second = Start(10, "B0042");
    const std::string dir = work.Path() + "/bad";
    fs::create_directories(dir);
    for (int list = 0; list < 6; ++list)
        WriteFile(dir + "/" + kStems[list] + ".ID", ListFile({"Fine"}));
    WriteFile(dir + "/Brakes.ID", "Fine\r\nStop!\r\nSeventeen chars..\r\n");
    fs::remove(dir + "/Company.ID");
    const ProgramRun run = Cli({"write", "--port", "9", "--port", "10", "--dir", dir});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Brakes.ID line 2"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Brakes.ID line 3: 17 characters"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Company.ID: no such file"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("line 1"), std::string::npos) << run.err;
    EXPECT_EQ(first.Received(), "");
    EXPECT_EQ(second.Received(), "");

    // Each instrument's own files are known only once it has answered; one bad set of files
    // still keeps every instrument from being written.
    for (const std::string number : {"A1234", "B0042"}) {
        fs::create_directories(Storage(number));
        for (int list = 0; list < 6; ++list)
            WriteFile(Storage(number) + kStems[list] + ".ID", ListFile({"Fine"}));
    }
    WriteFile(Storage("B0042") + "Examiner.ID", "Tab\there\r\n");
    const ProgramRun own = Cli({"write", "--port", "9", "--port", "10"});
    EXPECT_EQ(own.status, 1);
    EXPECT_NE(own.err.find("B0042/Examiner.ID line 1: character 4 (code 0x09)"), std::string::npos)
        << own.err;
    EXPECT_NE(own.err.find("COM9: refused: another instrument's"), std::string::npos) << own.err;
    EXPECT_EQ(first.Received().find("!A12342"), std::string::npos);
    EXPECT_EQ(second.Received().find("!B00422"), std::string::npos);

    const std::string csv = work.Path() + "/bad.csv";
    WriteFile(csv, "list,entry,text\r\nbrakes,1,Good\r\nbrakes,5,Too far\r\nbrakes,2,Bad!\r\n");
    const ProgramRun import = Cli({"import", "--csv", csv, "--dir", work.Path() + "/new"});
    EXPECT_EQ(import.status, 1);
    EXPECT_NE(import.err.find("row 3"), std::string::npos) << import.err;
    EXPECT_NE(import.err.find("row 4"), std::string::npos) << import.err;
    EXPECT_FALSE(fs::exists(work.Path() + "/new"));
}

// The instrument vanishes in the middle of the vehicles: the read fails naming the port, the
// reason and how far it got, and no list file is left behind.
TEST_F(CliTest, AVanishedInstrumentFailsTheReadAndLeavesNoFile) {
    SimulatedInstrument::Settings settings;
    settings.faults.disconnectAfter = 40;  // the six connecting replies, then 34 entries
    Start(9, "A1234", settings);
    const std::string dir = work.Path() + "/lost";
    const ProgramRun run = Cli({"read", "--port", "9", "--dir", dir});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("COM9: the device vanished"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("read of vehicles, after 34 of 198 entries"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(dir));
}

// An entry whose write does not hold is named, and the program fails; the rest are written.
TEST_F(CliTest, AnEntryTheInstrumentDidNotTakeIsNamed) {
    SimulatedInstrument::Settings settings;
    settings.stuckRegisters = {251 + 1};  // brakes entry 2
    SimulatedInstrument& instrument = Start(9, "A1234", settings);
    const std::string held = Held(instrument, 3)[1];
    const std::string dir = work.Path() + "/stuck";
    fs::create_directories(dir);
    WriteFile(dir + "/Brakes.ID", ListFile({"One", "Two", "Three", "Four"}));
    const ProgramRun run =
        Cli({"write", "--port", "9", "--dir", dir, "--list", "brakes", "--no-backup", "--json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("COM9: brakes entry 2 not taken: sent \"Two\""), std::string::npos)
        << run.err;
    const QJsonArray notTaken = JsonLine(run.out)["not_taken"].toArray();
    ASSERT_EQ(notTaken.size(), 1);
    EXPECT_EQ(notTaken[0].toObject()["entry"].toInt(), 2);
    EXPECT_EQ(Held(instrument, 3),
              (std::vector<std::string>{Padded("One"), held, Padded("Three"), Padded("Four")}));
}

// A write cut short names how far it got; the entries it did change are in the change log, and
// the snapshot taken before it holds what to write back.
TEST_F(CliTest, AWriteCutShortLogsTheEntriesItChanged) {
    SimulatedInstrument::Settings settings;
    settings.faults.disconnectAfter = 6 + 4 + 2;  // connecting, the brakes read, two written
    SimulatedInstrument& instrument = Start(9, "A1234", settings);
    const std::vector<std::string> before = Held(instrument, 3);
    const std::string dir = work.Path() + "/cut";
    fs::create_directories(dir);
    WriteFile(dir + "/Brakes.ID", ListFile({"One", "Two", "Three", "Four"}));
    const ProgramRun run = Cli({"write", "--port", "9", "--dir", dir, "--list", "brakes"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("COM9: the device vanished during the write of brakes, after 2 of 4"),
              std::string::npos)
        << run.err;
    const std::vector<std::string> log = Lines(ReadFile(Storage("A1234") + "changes.csv"));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_NE(log[1].find(",brakes,3,"), std::string::npos) << log[1];
    EXPECT_NE(log[2].find(",brakes,4,"), std::string::npos) << log[2];
    EXPECT_NE(log[2].find(",Four\r"), std::string::npos) << log[2];
    const fs::path snapshots = Storage("A1234") + "snapshots";
    ASSERT_TRUE(fs::is_directory(snapshots));
    const fs::path snapshot = fs::directory_iterator(snapshots)->path();
    EXPECT_EQ(ReadFile((snapshot / "Brakes.ID").string()), ListFile(before));
}

// Two instruments read at once into a folder each; the JSON has one object per instrument.
TEST_F(CliTest, TwoInstrumentsAtOnce) {
    SimulatedInstrument& first = Start(9);
    SimulatedInstrument& second = Start(10, "B0042");
    second.SetRegister(255, Reversed(Padded("Second company")));
    const std::string dir = work.Path() + "/two";
    const ProgramRun run = Cli({"read", "--port", "9", "--port", "10", "--dir", dir, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(JsonLine(lines[0])["serial"].toString(), "A1234");
    EXPECT_EQ(JsonLine(lines[1])["serial"].toString(), "B0042");
    for (const auto& [number, instrument] :
         {std::pair{"A1234", &first}, std::pair{"B0042", &second}})
        for (int list = 0; list < 6; ++list)
            EXPECT_EQ(ReadFile(dir + "/" + number + "/" + kStems[list] + ".ID"),
                      ListFile(Held(*instrument, list)))
                << number << " " << kStems[list];
}

// No answer at all, and answers that never pass their check: each instrument fails with its
// own reason after the usual 10 s, both in the same 10 s.
TEST_F(CliTest, SilentAndGarbledInstrumentsFailWithTheirReason) {
    SimulatedInstrument::Settings silent, garbled;
    silent.faults.silent = true;
    garbled.faults.badChecksum = true;
    Start(9, "A1234", silent);
    Start(10, "B0042", garbled);
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = Cli({"info", "--port", "9", "--port", "10", "--port", "11", "--json"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 18s);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("COM9: no instrument answered within 10 s"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("COM10: garbled line"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("COM11: cannot open the port"), std::string::npos) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) EXPECT_TRUE(JsonLine(line).contains("error")) << line;
}

// Through a Bluetooth dongle: the program calls the device, identifies the instrument behind it
// and hangs the dongle up before it ends.
TEST_F(CliTest, InfoThroughADongle) {
    SimulatedInstrument::Settings settings;
    settings.dongle = true;
    SimulatedInstrument& instrument = Start(9, "A1234", settings);
    const ProgramRun run = Cli({"info", "--port", "9", "--bluetooth", "0123456789AB", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(JsonLine(run.out)["serial"].toString(), "A1234");
    const std::string received = instrument.Received();
    const std::size_t call = received.find("ATD\r");
    const std::size_t query = received.find("!?####Q");
    const std::size_t hangUp = received.rfind("ATH\r");
    ASSERT_NE(call, std::string::npos) << received;
    ASSERT_NE(query, std::string::npos) << received;
    ASSERT_NE(hangUp, std::string::npos) << received;
    EXPECT_LT(call, query);
    EXPECT_LT(query, hangUp);
}

// Two instruments that answer with one number would share a folder: the second is not saved
// over the first (the run fails naming both ports). A list that cannot be saved is named, with
// the lists saved before it.
TEST_F(CliTest, ReadNeverSavesOneInstrumentOverAnother) {
    SimulatedInstrument& first = Start(9);
    SimulatedInstrument& second = Start(10);
    first.SetRegister(255, Reversed(Padded("First company")));
    second.SetRegister(255, Reversed(Padded("Second company")));
    const std::string dir = work.Path() + "/same";
    const ProgramRun run = Cli({"read", "--port", "9", "10", "--dir", dir, "--list", "company"});
    EXPECT_EQ(run.status, 1);
    const std::string saved = ReadFile(dir + "/A1234/Company.ID");
    const bool firstSaved = saved == ListFile({"First company"});
    EXPECT_TRUE(firstSaved || saved == ListFile({"Second company"})) << saved;
    const std::string loser = firstSaved ? "COM10" : "COM9";
    const std::string winner = firstSaved ? "COM9" : "COM10";
    EXPECT_NE(run.err.find(loser + ": read, but not saved: the instrument on " + winner +
                           " answered with the same number A1234"),
              std::string::npos)
        << run.err;

    const std::string blocked = work.Path() + "/blocked";
    fs::create_directories(blocked + "/Company.ID/in-the-way");
    const ProgramRun partly =
        Cli({"read", "--port", "9", "--dir", blocked, "--list", "brakes,company"});
    EXPECT_EQ(partly.status, 1);
    EXPECT_NE(partly.err.find("COM9: read, but " + blocked + "/Company.ID could not be saved"),
              std::string::npos)
        << partly.err;
    EXPECT_NE(partly.err.find("saved before it: brakes"), std::string::npos) << partly.err;
    EXPECT_TRUE(fs::exists(blocked + "/Brakes.ID"));
}
