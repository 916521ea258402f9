// Jobs of several lists in the conversation engine, against the simulator's instrument engine in
// the same thread: the timer is moved by hand, each reply comes in whole before the next tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Conversation.h"
#include "EInOutError.h"
#include "InstrumentEngine.h"
#include "ListModel.h"
#include "RegisterMap.h"
#include "SequencerTables.h"
#include "SimFraming.h"

namespace {

using instrument::TConversation;
using instrument::TransferEnd;

const std::vector<int> kAllPages{0, 1, 2, 3, 4, 5, 6};
constexpr int kAllEntries = 99 + 70 + 16 + 4 + 8 + 1 + 16;

class Rows final : public ListCells {
  public:
    explicit Rows(std::vector<std::string> rows) : rows_(std::move(rows)) {}
    int RowCount() const override { return static_cast<int>(rows_.size()); }
    std::string Cell(int row) const override { return rows_.at(static_cast<std::size_t>(row)); }
    void SetCell(int row, const std::string& text) override {
        rows_.at(static_cast<std::size_t>(row)) = text;
    }

  private:
    std::vector<std::string> rows_;
};

// The line to a simulated instrument, with the faults a real one shows: from a given command on
// it stops answering, garbles one reply, or vanishes (sends fail from then on).
class ScriptedLine final : public instrument::ConversationHost {
  public:
    ScriptedLine() {
        for (const auto& defaults : lists::BuildDefaultLists())
            lists.push_back(std::make_unique<Rows>(defaults));
    }

    void FlushInput() override { incoming.clear(); }
    void WriteFrame(const std::string& frame) override {
        if (gone) throw EInOutError("Input/output error", 5);
        const int index = static_cast<int>(commands.size());
        commands.push_back(frame);
        sentAtInterval.push_back(interval);
        if (index == vanishAt) gone = true;
        if (gone || (silentFrom >= 0 && index >= silentFrom) || index == holdBack) return;
        for (std::string reply : instrument.Feed(frame)) {
            if (index == garbleAt) reply[reply.size() - 2] ^= 1;  // a checksum digit
            incoming += reply;
        }
    }
    char ReadChar() override {
        const char c = incoming.front();
        incoming.erase(0, 1);
        return c;
    }
    int ComNumber() const override { return 9; }
    void ClosePort() override {}
    void StartTimer() override { running = true; }
    int TimerInterval() const override { return interval; }
    void SetTimerInterval(int ms) override { interval = ms; }
    void PumpEvents() override {}
    instrument::LocalTime Now() const override { return {2026, 12, 13, 9, 30, 0}; }
    std::string SerialText() const override { return serial; }
    void SetSerialText(const std::string& text) override { serial = text; }
    ListCells* List(int list) override {
        return list >= 0 && list < static_cast<int>(lists.size())
                   ? lists[static_cast<std::size_t>(list)].get()
                   : nullptr;
    }
    bool LineGone() const override { return gone; }

    // The payloads of the commands sent from `first` on.
    std::vector<std::string> Payloads(std::size_t first = 0) const {
        std::vector<std::string> payloads;
        for (std::size_t i = first; i < commands.size(); ++i)
            payloads.push_back(sim::ParseCommand(commands[i].substr(0, commands[i].size() - 1))
                                   ->payload);
        return payloads;
    }

    sim::InstrumentEngine instrument;
    std::vector<std::unique_ptr<Rows>> lists;
    std::string incoming;
    std::vector<std::string> commands;
    std::vector<int> sentAtInterval;  // the timer interval of the tick that sent each command
    int interval = 1000;
    bool running = false;
    std::string serial;
    int silentFrom = -1;
    int garbleAt = -1;
    int vanishAt = -1;
    int holdBack = -1;  // this command's reply is not given; the test lets it in late
    bool gone = false;
};

class ConversationJobTest : public ::testing::Test {
  protected:
    ConversationJobTest() {
        conversation.OnTransferStarted = [this](int page, bool) { started.push_back(page); };
        conversation.OnTransferEnded = [this](TransferEnd end) {
            ends.push_back({end, conversation.JobEntriesDone(), conversation.JobEntriesTotal()});
        };
        conversation.OnEntryStored = [this](int, int) {
            progress.push_back(conversation.JobEntriesDone());
        };
    }

    // One timer tick, or the reply that has come in first.
    void Step() {
        if (!line.incoming.empty())
            conversation.DataAvailable(static_cast<std::uint16_t>(line.incoming.size()));
        else
            conversation.Tick();
    }
    template <typename Done>
    bool RunUntil(Done done, int limit = 20000) {
        for (int i = 0; i < limit && !done(); ++i) Step();
        return done();
    }

    void ConnectAndRest() {
        conversation.Connect();
        ASSERT_TRUE(RunUntil([&] { return conversation.Identified(); }));
        ASSERT_EQ(line.serial, "A1234");
    }

    // The read payloads of these pages, in the order the sequencer sends them.
    static std::vector<std::string> ReadPayloads(const std::vector<int>& pages) {
        std::vector<std::string> payloads;
        for (const int page : pages) {
            const auto* transfer = instrument::TransferOfPage(page);
            for (std::uint16_t count = transfer->StartCount; count-- > 0;)
                payloads.push_back(instrument::ReadPayload(
                    instrument::EntryOfTransfer(*transfer, count).Register));
        }
        return payloads;
    }

    struct End {
        TransferEnd end;
        int done;
        int total;
        friend bool operator==(const End&, const End&) = default;
        friend void PrintTo(const End& e, std::ostream* out) {
            *out << "{end " << static_cast<int>(e.end) << ", " << e.done << " of " << e.total
                 << "}";
        }
    };

    ScriptedLine line;
    TCorruptBits marks;
    TConversation conversation{line, marks};
    std::vector<int> started;
    std::vector<End> ends;
    std::vector<int> progress;
};

}  // namespace

TEST_F(ConversationJobTest, ReadAllMovesEveryListBackToBackAtThePaceOfTheReplies) {
    ConnectAndRest();
    for (const auto& rows : line.lists)
        for (int row = 0; row < rows->RowCount(); ++row) rows->SetCell(row, "?");
    const std::size_t first = line.commands.size();
    ASSERT_TRUE(conversation.StartTransfers(kAllPages, false));
    EXPECT_EQ(conversation.JobEntriesTotal(), kAllEntries);
    ASSERT_TRUE(RunUntil([&] { return !ends.empty(); }));

    EXPECT_EQ(started, kAllPages);
    EXPECT_EQ(ends, (std::vector<End>{{TransferEnd::Complete, kAllEntries, kAllEntries}}));
    // Nothing but the lists' own commands: no clock poll between two lists, and every command
    // after the first follows the previous reply at the 20 ms pace, a new list's first as well.
    EXPECT_EQ(line.Payloads(first), ReadPayloads(kAllPages));
    EXPECT_EQ(line.sentAtInterval[first], TConversation::kStartMs);
    EXPECT_TRUE(std::all_of(line.sentAtInterval.begin() + static_cast<long>(first) + 1,
                            line.sentAtInterval.end(),
                            [](int ms) { return ms == TConversation::kReplyPacingMs; }));
    // Progress counts every entry once, in order.
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(kAllEntries));
    for (std::size_t i = 0; i < progress.size(); ++i)
        ASSERT_EQ(progress[i], static_cast<int>(i) + 1);

    for (int reg = 40; reg <= 255; ++reg) {
        const auto entry = instrument::EntryOfRegister(static_cast<std::uint16_t>(reg));
        if (!entry || entry->Entry >= line.lists[entry->List]->RowCount()) continue;
        const std::string& data = line.instrument.Register(reg);
        EXPECT_EQ(line.lists[entry->List]->Cell(entry->Entry),
                  instrument::IsAddressRegister(static_cast<std::uint16_t>(reg))
                      ? instrument::DecodeAddress(data)
                      : instrument::DecodeEntry(data))
            << "register " << reg;
    }
    // Back at rest: the clock poll follows.
    EXPECT_TRUE(RunUntil([&] { return line.Payloads(first).back() == "E"; }, 10));
}

TEST_F(ConversationJobTest, WriteAllPutsEveryListIntoTheInstrument) {
    ConnectAndRest();
    for (std::size_t list = 0; list < line.lists.size(); ++list)
        for (int row = 0; row < line.lists[list]->RowCount(); ++row)
            line.lists[list]->SetCell(row, "L" + std::to_string(list) + " R" + std::to_string(row));
    ASSERT_TRUE(conversation.StartTransfers(kAllPages, true));
    ASSERT_TRUE(RunUntil([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, (std::vector<End>{{TransferEnd::Complete, kAllEntries, kAllEntries}}));
    for (int reg = 40; reg <= 255; ++reg) {
        const auto entry = instrument::EntryOfRegister(static_cast<std::uint16_t>(reg));
        if (!entry || entry->Entry >= line.lists[entry->List]->RowCount()) continue;
        const std::string text =
            "L" + std::to_string(entry->List) + " R" + std::to_string(entry->Entry);
        EXPECT_EQ(line.instrument.Register(reg),
                  instrument::IsAddressRegister(static_cast<std::uint16_t>(reg))
                      ? instrument::EncodeAddress(text)
                      : instrument::EncodeEntry(text))
            << "register " << reg;
    }
}

// Each way a job can be cut short says so, with the entries that had moved by then.
TEST_F(ConversationJobTest, AJobCutShortSaysWhyAndHowFarItGot) {
    struct Case {
        const char* name;
        int ScriptedLine::*fault;
        TransferEnd end;
    };
    for (const Case& c : {Case{"silence", &ScriptedLine::silentFrom, TransferEnd::Silence},
                          Case{"garbled", &ScriptedLine::garbleAt, TransferEnd::Garbled},
                          Case{"vanished", &ScriptedLine::vanishAt, TransferEnd::LineLost}}) {
        SCOPED_TRACE(c.name);
        ScriptedLine faulty;
        TCorruptBits faultyMarks;
        TConversation job{faulty, faultyMarks};
        std::vector<End> jobEnds;
        job.OnTransferEnded = [&](TransferEnd end) {
            jobEnds.push_back({end, job.JobEntriesDone(), job.JobEntriesTotal()});
        };
        job.Connect();
        for (int i = 0; i < 2000 && !job.Identified(); ++i)
            faulty.incoming.empty() ? job.Tick()
                                    : job.DataAvailable(
                                          static_cast<std::uint16_t>(faulty.incoming.size()));
        ASSERT_TRUE(job.Identified());
        // The fault strikes the reply to the job's 120th command: 119 entries have moved.
        faulty.*c.fault = static_cast<int>(faulty.commands.size()) + 119;
        ASSERT_TRUE(job.StartTransfers(kAllPages, false));
        for (int i = 0; i < 20000 && jobEnds.empty(); ++i)
            faulty.incoming.empty() ? job.Tick()
                                    : job.DataAvailable(
                                          static_cast<std::uint16_t>(faulty.incoming.size()));
        EXPECT_EQ(jobEnds, (std::vector<End>{{c.end, 119, kAllEntries}}));
        EXPECT_FALSE(job.Transferring());
    }
}

TEST_F(ConversationJobTest, AnotherPressEndsTheJobAsReplacedAndStartsItsOwnCount) {
    ConnectAndRest();
    ASSERT_TRUE(conversation.StartTransfers(kAllPages, false));
    ASSERT_TRUE(RunUntil([&] { return conversation.JobEntriesDone() == 30; }));
    ASSERT_TRUE(conversation.StartTransfer(3, true));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], (End{TransferEnd::Replaced, 30, kAllEntries}));
    EXPECT_EQ(conversation.JobEntriesDone(), 0);
    EXPECT_EQ(conversation.JobEntriesTotal(), 4);
    ASSERT_TRUE(RunUntil([&] { return ends.size() == 2; }));
    EXPECT_EQ(ends[1], (End{TransferEnd::Complete, 4, 4}));
}

// The reply to a command of the transfer that was replaced can still come in after the new one
// has started: it is stored, but it is no entry of the new job, and the company name's reply
// (the last register, which ends a transfer) does not end the new one.
TEST_F(ConversationJobTest, ALateReplyOfAReplacedTransferNeitherCountsNorEndsTheNewJob) {
    ConnectAndRest();
    line.holdBack = static_cast<int>(line.commands.size());
    ASSERT_TRUE(conversation.StartTransfer(5, false));
    ASSERT_TRUE(RunUntil([&] { return static_cast<int>(line.commands.size()) > line.holdBack; }));
    // The company read is out; its reply is late. Read All is pressed.
    const std::size_t first = line.commands.size();
    ASSERT_TRUE(conversation.StartTransfers(kAllPages, false));
    line.incoming = line.instrument.Feed(line.commands[static_cast<std::size_t>(line.holdBack)])
                        .front();
    ASSERT_TRUE(RunUntil([&] { return ends.size() == 2; }));
    EXPECT_EQ(ends[0], (End{TransferEnd::Replaced, 0, 1}));
    EXPECT_EQ(ends[1], (End{TransferEnd::Complete, kAllEntries, kAllEntries}));
    EXPECT_EQ(line.Payloads(first), ReadPayloads(kAllPages));
}
