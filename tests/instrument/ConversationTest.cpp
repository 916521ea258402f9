// The conversation engine against the simulator's instrument and dongle, in process: the
// simulator, written apart from the program, is the oracle for what goes on the line and what
// the instrument ends up holding. Time is moved by hand, so ten silent seconds cost nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "instrument/Conversation.h"
#include "instrument/SequencerTables.h"
#include "sim/DongleEngine.h"
#include "sim/FaultInjector.h"
#include "sim/InstrumentEngine.h"
#include "sim/InstrumentPeer.h"
#include "sim/SimFraming.h"
#include "support/ScriptedHost.h"

using namespace std::chrono_literals;
using instrument::TConversation;
using instrument::TransferEnd;

namespace {

constexpr int kAllPages = 7;

// The instrument, whose replies can be held back or garbled from a given moment on.
class SwitchablePeer : public sim::SimPeer {
  public:
    explicit SwitchablePeer(sim::InstrumentEngine& engine) : engine_(engine) {}
    std::vector<sim::Output> Receive(std::string_view bytes, TimePoint) override {
        std::vector<sim::Output> outputs;
        for (std::string reply : engine_.Feed(bytes)) {
            if (silent) continue;
            if (garble) reply[reply.size() - 2] ^= 1;  // a checksum digit
            outputs.push_back(sim::Output::Of(reply));
        }
        return outputs;
    }
    bool silent = false;
    bool garble = false;

  private:
    sim::InstrumentEngine& engine_;
};

// Where the simulator keeps entry `entry` of list `list`, by its own map.
std::string RegisterOf(const sim::InstrumentEngine& engine, int list, int entry) {
    static const int first[] = {sim::kFirstPlantRegister,    sim::kFirstTrailerRegister,
                                sim::kFirstSiteRegister,     sim::kFirstBrakeRegister,
                                sim::kFirstExaminerRegister, sim::kCompanyRegister,
                                sim::kFirstAddressRegister,  sim::kFirstFriendlyRegister};
    return engine.Register(first[list] + entry);
}

std::string AsRegister(int list, const std::string& text) {
    return list == 6 ? sim::AddressToRegister(text) : sim::EntryToRegister(text);
}

std::vector<int> AllPages() {
    std::vector<int> pages;
    for (int page = 0; page < kAllPages; ++page) pages.push_back(page);
    return pages;
}

class EngineTest : public ::testing::Test {
  protected:
    EngineTest() {
        host.Attach(talk);
        talk.OnTransferEnded = [this](TransferEnd end) { ends.push_back(end); };
        talk.OnProblem = [this](const std::string& text) { problems.push_back(text); };
        talk.OnActivity = [this](instrument::Activity a, bool shown) {
            if (shown) lastActivity = a;
        };
    }

    void Connect(bool setClock = true) {
        talk.Connect(setClock);
        ASSERT_TRUE(host.RunUntil([&] { return talk.Identified(); }, 10s));
    }
    bool RunJob(const std::vector<int>& pages, bool write) {
        if (!talk.StartTransfers(pages, write)) return false;
        return host.RunUntil([&] { return !talk.Transferring(); }, 120s);
    }
    std::size_t Count(const std::string& payload) const {
        const auto payloads = host.Payloads();
        return static_cast<std::size_t>(std::count(payloads.begin(), payloads.end(), payload));
    }
    std::size_t CountStartingWith(char type) const {
        const auto payloads = host.Payloads();
        return static_cast<std::size_t>(std::count_if(
            payloads.begin(), payloads.end(), [type](const std::string& p) { return p[0] == type; }));
    }

    sim::InstrumentEngine instrument;
    SwitchablePeer peer{instrument};
    ScriptedHost host{peer};
    TCorruptBits marks;
    TConversation talk{host, marks};
    std::vector<TransferEnd> ends;
    std::vector<std::string> problems;
    std::optional<instrument::Activity> lastActivity;
};

}  // namespace

TEST_F(EngineTest, ConnectIdentifiesSetsTheClockAndThenPollsItEveryFiveSeconds) {
    std::string calibration, version, type;
    talk.OnCalibration = [&](const std::string& text) { calibration = text; };
    talk.OnSoftwareVersion = [&](const std::string& text) { version = text; };
    talk.OnInstrumentType = [&](const std::string& text) { type = text; };
    Connect();
    EXPECT_EQ(host.serialText, "A1234");
    EXPECT_EQ(sim::EntryToRegister(calibration), instrument.Register(sim::kCalibrationRegister));
    EXPECT_NE(version.find(instrument.Identity().softwareVersion), std::string::npos) << version;
    EXPECT_NE(type.find(instrument.Identity().type), std::string::npos) << type;
    const sim::CalendarTime set = instrument.Clock().Now();
    EXPECT_EQ(set.year, 2025);
    EXPECT_EQ(set.month, 6);
    EXPECT_EQ(set.day, 2);
    EXPECT_EQ(set.hour, 10);
    EXPECT_EQ(set.minute, 20);
    EXPECT_TRUE(problems.empty());
    // Then the clock is read at once and every five seconds, and nothing else is said.
    const std::size_t frames = host.written.size();
    host.Advance(20'050ms);
    ASSERT_EQ(host.written.size(), frames + 5);
    for (std::size_t i = frames; i < host.written.size(); ++i) {
        EXPECT_EQ(host.Payloads()[i], "E");
        if (i > frames) {
            EXPECT_EQ(host.written[i].at - host.written[i - 1].at, 5'000ms);
        }
    }
}

TEST_F(EngineTest, IdentifyingWithoutSettingTheClockSendsNoClock) {
    Connect(false);
    EXPECT_EQ(CountStartingWith('D'), 0u);
    EXPECT_EQ(Count("E"), 1u);
    EXPECT_EQ(Count("30010"), 1u);
    EXPECT_NE(instrument.Clock().Now().year, host.localTime.year);
    // Set Time afterwards does send it.
    talk.SetTime();
    host.Advance(2s);
    EXPECT_EQ(CountStartingWith('D'), 1u);
    EXPECT_EQ(instrument.Clock().Now().year, host.localTime.year);
}

TEST_F(EngineTest, ReadingAllPagesFillsEveryListAsTheInstrumentHoldsIt) {
    Connect();
    int started = 0;
    talk.OnTransferStarted = [&](int, bool write) {
        EXPECT_FALSE(write);
        ++started;
    };
    const std::size_t before = host.written.size();
    ASSERT_TRUE(RunJob(AllPages(), false));
    EXPECT_EQ(ends, std::vector<TransferEnd>{TransferEnd::Complete});
    EXPECT_EQ(started, kAllPages);
    EXPECT_EQ(talk.JobEntriesDone(), talk.JobEntriesTotal());
    for (int list = 0; list < lists::kListCount; ++list)
        for (std::size_t entry = 0; entry < host.lists[list].size(); ++entry)
            EXPECT_EQ(AsRegister(list, host.lists[list][entry]),
                      RegisterOf(instrument, list, static_cast<int>(entry)))
                << "list " << list << " entry " << entry;
    // One list follows the other at the reply pace: no clock poll and no fresh start between
    // them, each command 20 ms after the reply before it (a few ms of slack for the wire).
    const auto payloads = host.Payloads();
    std::size_t reads = 0;
    for (std::size_t i = before; i < payloads.size(); ++i) {
        if (payloads[i] == "E") break;
        EXPECT_EQ(payloads[i].front(), '3') << i;
        ++reads;
    }
    EXPECT_EQ(static_cast<int>(reads), talk.JobEntriesTotal());
    for (std::size_t i = before + 1; i < before + reads; ++i) {
        const auto reply = std::upper_bound(host.arrivals.begin(), host.arrivals.end(),
                                            host.written[i - 1].at);
        ASSERT_NE(reply, host.arrivals.end());
        EXPECT_EQ(host.written[i].at - *reply, 20ms) << "command " << i;
    }
}

TEST_F(EngineTest, WritingAllPagesLeavesEveryEntryInTheInstrument) {
    Connect();
    for (int list = 0; list < lists::kListCount; ++list)
        for (std::size_t entry = 0; entry < host.lists[list].size(); ++entry)
            host.lists[list][entry] =
                list == 6 ? "0A0B0C0D0E" + std::to_string(10 + entry)
                          : lists::FitEntry("W" + std::to_string(list) + "-" +
                                            std::to_string(entry) + " ~{}|");
    const auto written = host.lists;
    ASSERT_TRUE(RunJob(AllPages(), true));
    EXPECT_EQ(ends, std::vector<TransferEnd>{TransferEnd::Complete});
    for (int list = 0; list < lists::kListCount; ++list)
        for (std::size_t entry = 0; entry < written[list].size(); ++entry)
            EXPECT_EQ(RegisterOf(instrument, list, static_cast<int>(entry)),
                      AsRegister(list, written[list][entry]))
                << "list " << list << " entry " << entry;
    // Each reply carries the register back into the list: nothing was changed on the way (an
    // address comes back in its 13-character form).
    auto echoed = written;
    for (std::string& address : echoed[6]) address += ' ';
    EXPECT_EQ(host.lists, echoed);
}

TEST_F(EngineTest, OnePageMovesAloneAndTheClockPollFollows) {
    Connect();
    const std::size_t reads = CountStartingWith('3');
    ASSERT_TRUE(talk.StartTransfer(1, false));
    EXPECT_FALSE(talk.StartTransfer(7, false));  // no such page: the read goes on
    ASSERT_TRUE(host.RunUntil([&] { return !talk.Transferring(); }, 30s));
    EXPECT_EQ(talk.JobEntriesDone(), 70);
    EXPECT_EQ(CountStartingWith('3') - reads, 70u);
    host.Advance(100ms);
    EXPECT_EQ(host.Payloads().back(), "E");
    EXPECT_TRUE(talk.Idle());
}

TEST_F(EngineTest, ASilentInstrumentStopsTheTransferAndIsAskedForAgainAfterTenSeconds) {
    Connect();
    ASSERT_TRUE(talk.StartTransfer(0, false));
    ASSERT_TRUE(host.RunUntil([&] { return talk.JobEntriesDone() == 10; }, 10s));
    peer.silent = true;
    const auto silentFrom = host.Elapsed();
    ASSERT_TRUE(host.RunUntil([&] { return !ends.empty(); }, 15s));
    EXPECT_EQ(ends, std::vector<TransferEnd>{TransferEnd::Silence});
    EXPECT_EQ(talk.JobEntriesDone(), 10);
    EXPECT_GE(host.Elapsed() - silentFrom, 9s);
    EXPECT_LE(host.Elapsed() - silentFrom, 11s);
    host.Advance(200ms);
    EXPECT_EQ(host.serialText, "?####");
    EXPECT_EQ(host.written.back().frame.substr(0, 7), "!?####Q");
    // It answers again: found again, the entries already read still there.
    peer.silent = false;
    ASSERT_TRUE(host.RunUntil([&] { return talk.Identified(); }, 15s));
    EXPECT_EQ(AsRegister(0, host.lists[0][98]), RegisterOf(instrument, 0, 98));
}

TEST_F(EngineTest, AGarbledReplyStopsTheTransferAtOnce) {
    Connect();
    ASSERT_TRUE(talk.StartTransfer(0, false));
    ASSERT_TRUE(host.RunUntil([&] { return talk.JobEntriesDone() == 5; }, 10s));
    peer.garble = true;
    const auto garbledFrom = host.Elapsed();
    ASSERT_TRUE(host.RunUntil([&] { return !ends.empty(); }, 5s));
    EXPECT_EQ(ends, std::vector<TransferEnd>{TransferEnd::Garbled});
    EXPECT_EQ(talk.JobEntriesDone(), 5);
    EXPECT_LT(host.Elapsed() - garbledFrom, 1s);
}

TEST_F(EngineTest, AFailedSendLetsThePortGoOnceAndTriesAgainAtThePollsPace) {
    Connect();
    ASSERT_TRUE(talk.StartTransfer(2, true));
    ASSERT_TRUE(host.RunUntil([&] { return talk.JobEntriesDone() == 3; }, 10s));
    host.failWrites = true;
    ASSERT_TRUE(host.RunUntil([&] { return !ends.empty(); }, 2s));
    EXPECT_EQ(ends, std::vector<TransferEnd>{TransferEnd::LineLost});
    EXPECT_EQ(lastActivity, instrument::Activity::TransmitProblem);
    EXPECT_EQ(host.closes, 1);
    EXPECT_TRUE(talk.Idle());
    EXPECT_EQ(host.TimerInterval(), 5000);
    EXPECT_TRUE(problems.empty());  // the status line says it, not a message
    // Still gone at the next poll: let go again, still no message.
    host.Advance(5s);
    EXPECT_EQ(host.closes, 2);
    // Back: the next poll finds the instrument again.
    host.failWrites = false;
    ASSERT_TRUE(host.RunUntil([&] { return talk.Identified(); }, 10s));
    // A vanished device that the owner notices by itself is the same.
    talk.LineLost();
    EXPECT_EQ(host.closes, 3);
    EXPECT_TRUE(talk.Idle());
}

TEST_F(EngineTest, AnotherPressReplacesTheRunningTransfer) {
    Connect();
    ASSERT_TRUE(talk.StartTransfers(AllPages(), false));
    ASSERT_TRUE(host.RunUntil([&] { return talk.JobEntriesDone() == 7; }, 10s));
    ASSERT_TRUE(talk.StartTransfer(3, false));
    EXPECT_EQ(ends, std::vector<TransferEnd>{TransferEnd::Replaced});
    ASSERT_TRUE(host.RunUntil([&] { return ends.size() == 2; }, 10s));
    EXPECT_EQ(ends.back(), TransferEnd::Complete);
    EXPECT_EQ(talk.JobEntriesTotal(), 4);
    EXPECT_EQ(talk.JobEntriesDone(), 4);
}

TEST_F(EngineTest, RepliesMoveTheSequenceOncePerCommandWhateverArrives) {
    host.serialText = "A1234";
    // Two valid replies in one burst move the connect sequence on once.
    talk.Step = 0;
    talk.AdvanceOnReply = true;
    host.Arrive(sim::ReplyFrame("A1234", 'Q', "A1234") + "\n" +
                sim::ReplyFrame("A1234", 'Q', "A1234"));
    EXPECT_EQ(talk.Step, 1);
    // A reply that comes late, once the dongle hang-up has begun, skips none of its steps.
    talk.AdvanceOnReply = true;
    talk.HangUp();
    host.Arrive(sim::ReplyFrame("A1234", 'D', "1A0C1F173B00"));
    EXPECT_EQ(talk.Step, instrument::kHangUpStep);
    // A failure inside the data event is reported with the frame so far, and the event ends.
    talk.Rx.RxBuffer = ":A12";
    talk.Rx.FrameStarted = true;
    talk.DataAvailable(3);
    EXPECT_EQ(problems, std::vector<std::string>{"Problem :A12"});
    // A dongle line after its "OK" means the dongle has answered: the next step comes sooner.
    talk.Step = instrument::kSearchStep + 1;
    host.StartTimer();
    host.SetTimerInterval(2000);
    host.Arrive("\r\nOK\r\n");
    EXPECT_EQ(host.TimerInterval(), 2000);
    host.Arrive("READY\r\n");
    EXPECT_EQ(host.TimerInterval(), 200);
}

TEST_F(EngineTest, FramesArrivingFasterThanTheTickDoNotHoldItOff) {
    host.serialText = "A1234";
    talk.Step = 35;
    host.StartTimer();
    host.SetTimerInterval(20);
    int ticks = 0;
    talk.OnStep = [&](std::uint16_t) { ++ticks; };
    for (int i = 0; i < 20 && ticks == 0; ++i) {
        host.Arrive(":noise\r");
        host.Advance(4ms);
    }
    EXPECT_EQ(ticks, 0);  // no valid reply: it waits out its ten ticks
    talk.IdleTicks = 9;  // the tenth tick without a valid reply acts
    for (int i = 0; i < 20 && ticks == 0; ++i) {
        host.Arrive(":noise\r");
        host.Advance(4ms);
    }
    EXPECT_GT(ticks, 0);
}

// A device that goes while a reply is awaited (unplugged, its line hung up) ends the transfer as
// a lost line, not as an instrument that fell silent, with the entries that had come in.
TEST_F(EngineTest, ADeviceThatVanishesWhileAReplyIsAwaitedEndsTheJobAsLost) {
    Connect();
    ASSERT_TRUE(talk.StartTransfers(AllPages(), false));
    ASSERT_TRUE(host.RunUntil([&] { return talk.JobEntriesDone() == 120; }, 30s));
    peer.silent = true;
    host.lineGone = true;
    ASSERT_TRUE(host.RunUntil([&] { return !ends.empty(); }, 15s));
    EXPECT_EQ(ends, std::vector<TransferEnd>{TransferEnd::LineLost});
    EXPECT_EQ(talk.JobEntriesDone(), 120);
    EXPECT_EQ(talk.JobEntriesTotal(), 214);
}

// The reply to the command of a transfer that another press replaced may still come in: it is
// stored, but it is no entry of the new job. The company name's reply, the last register, ends
// whatever transfer runs: a late one cuts the new job short, and says so.
TEST_F(EngineTest, ALateReplyOfAReplacedTransferIsNoEntryOfTheNewJob) {
    Connect();
    std::vector<int> progress;
    talk.OnEntryStored = [&](int, int) { progress.push_back(talk.JobEntriesDone()); };
    std::size_t before = host.written.size();
    const std::size_t readsBefore = CountStartingWith('3');
    ASSERT_TRUE(talk.StartTransfer(0, false));
    ASSERT_TRUE(host.RunUntil([&] { return host.written.size() > before; }, 1s));
    ASSERT_TRUE(talk.StartTransfers(AllPages(), false));  // before the vehicle's reply
    ASSERT_TRUE(host.RunUntil([&] { return ends.size() == 2; }, 60s));
    EXPECT_EQ(ends, (std::vector<TransferEnd>{TransferEnd::Replaced, TransferEnd::Complete}));
    EXPECT_EQ(talk.JobEntriesDone(), 214);
    EXPECT_EQ(CountStartingWith('3') - readsBefore, 1u + 214u);
    // The job's count rose by one with each of its own replies; the late one left it at 0.
    ASSERT_EQ(progress.size(), 1u + 214u);
    EXPECT_EQ(progress.front(), 0);
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_EQ(progress[i], static_cast<int>(i));

    ends.clear();
    before = host.written.size();
    ASSERT_TRUE(talk.StartTransfer(5, false));
    ASSERT_TRUE(host.RunUntil([&] { return host.written.size() > before; }, 1s));
    ASSERT_TRUE(talk.StartTransfers(AllPages(), false));  // before the company name's reply
    ASSERT_TRUE(host.RunUntil([&] { return ends.size() == 2; }, 5s));
    EXPECT_EQ(ends, (std::vector<TransferEnd>{TransferEnd::Replaced, TransferEnd::Replaced}));
    EXPECT_EQ(talk.JobEntriesDone(), 0);
    EXPECT_TRUE(talk.Idle());
}

// Whoever hears that a transfer ended may start the next one at once (a script retrying a list).
TEST_F(EngineTest, ATransferStartedWhenTheLastOneEndsRuns) {
    Connect();
    talk.OnTransferEnded = [&](TransferEnd end) {
        ends.push_back(end);
        if (ends.size() == 1) talk.StartTransfer(3, false);
    };
    ASSERT_TRUE(talk.StartTransfer(0, false));
    ASSERT_TRUE(host.RunUntil([&] { return talk.JobEntriesDone() == 3; }, 10s));
    peer.garble = true;
    ASSERT_TRUE(host.RunUntil([&] { return !ends.empty(); }, 5s));
    peer.garble = false;
    ASSERT_TRUE(host.RunUntil([&] { return ends.size() == 2; }, 5s));
    EXPECT_EQ(ends, (std::vector<TransferEnd>{TransferEnd::Garbled, TransferEnd::Complete}));
    EXPECT_EQ(talk.JobEntriesDone(), 4);
}

// --- Through a Bluetooth dongle ------------------------------------------------------------------

class EngineDongleTest : public EngineTest {
  protected:
    sim::FaultInjector faults;
    sim::InstrumentPeer instrumentPeer{instrument, faults};
    sim::DongleEngine dongle{instrumentPeer, sim::DongleSettings{}};
    ScriptedHost line{dongle};
    TConversation viaDongle{line, marks};
};

TEST_F(EngineDongleTest, SearchListsDevicesAsTheyArriveAndChoosingOneHandsOver) {
    line.Attach(viaDongle);
    std::vector<std::string> found;
    bool handedOver = false, hungUp = false;
    viaDongle.OnDongleLine = [&](const TDongleLineCollector::Line& l) {
        if (l.InquiryResult) found.push_back(l.Address + " " + l.FriendlyName);
    };
    viaDongle.OnHandedOver = [&] { handedOver = true; };
    viaDongle.OnHungUp = [&] { hungUp = true; };
    viaDongle.SearchDongle();
    ASSERT_TRUE(line.RunUntil([&] { return found.size() == 3; }, 30s));
    EXPECT_NE(found[0].find("00126F3A41C2"), std::string::npos) << found[0];
    EXPECT_NE(found[0].find("Tester A1234"), std::string::npos) << found[0];
    viaDongle.ChooseDevice("00126F3A41C2");
    ASSERT_TRUE(line.RunUntil([&] { return handedOver; }, 15s));
    EXPECT_TRUE(dongle.InDataMode());
    ASSERT_TRUE(line.RunUntil([&] { return viaDongle.Identified(); }, 15s));
    EXPECT_EQ(line.serialText, "A1234");
    // Hanging up leaves the dongle in command mode, disconnected, and then says so.
    viaDongle.HangUp();
    ASSERT_TRUE(line.RunUntil([&] { return hungUp; }, 15s));
    EXPECT_FALSE(dongle.Connected());
    EXPECT_TRUE(viaDongle.BtAddress.empty());
}

TEST_F(EngineDongleTest, ADongleThatCannotBeReachedIsReportedOnceAndTheHangUpStillEnds) {
    line.Attach(viaDongle);
    std::vector<std::string> said;
    bool hungUp = false;
    viaDongle.OnProblem = [&](const std::string& text) { said.push_back(text); };
    viaDongle.OnHungUp = [&] { hungUp = true; };
    line.failWrites = true;
    viaDongle.SearchDongle();
    line.Advance(7s);
    EXPECT_EQ(said.size(), 1u);
    EXPECT_EQ(viaDongle.Step, instrument::kSearchStep);  // the same step is tried again
    viaDongle.HangUp();
    ASSERT_TRUE(line.RunUntil([&] { return hungUp; }, 10s));
    EXPECT_EQ(said.size(), 2u);  // once for the search, once for the hang-up
    // The owner finding the device gone in the middle of a hang-up ends it there and then.
    hungUp = false;
    viaDongle.HangUp();
    viaDongle.LineLost();
    EXPECT_TRUE(hungUp);
    EXPECT_FALSE(viaDongle.HangingUp());
}
