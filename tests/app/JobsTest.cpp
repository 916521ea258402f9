// Read All and Write All in the window against the simulated instrument: every list moved, the
// progress of the job, and the line that says how it ended, complete or cut short.
#include <QAction>
#include <QLabel>
#include <QProgressBar>

#include "ConversationFixture.h"
#include "instrument/RegisterMap.h"
#include "lists/grid/CvInterceptors.h"

namespace {

constexpr int kAllEntries = 214;
const std::string kUnread = "?";

class JobsTest : public ConversationTest {
  protected:
    // Connects to an instrument with these faults; the connect sequence's seven replies (the
    // clock poll's included) have come in when it returns, so a job's n-th reply is the
    // instrument's (7 + n)-th.
    void ConnectTo(sim::FaultSettings faults = {}) {
        SimulatedInstrument::Settings settings;
        settings.faults = faults;
        StartInstrument(settings);
        Connect();
        ASSERT_TRUE(QtWaitUntil([&] { return Payloads().size() == 7 && form->ReplyValid; }));
        QObject::connect(form->TransferProgress, &QProgressBar::valueChanged,
                         [this](int value) { progress.push_back(value); });
    }

    void MarkEveryEntryUnread() {
        for (int list = 0; list < 8; ++list)
            for (int row = 0; row < form->Grid(list)->RowCount(); ++row)
                form->Grid(list)->SetCell(row, kUnread);
    }
    int EntriesRead() const {
        int read = 0;
        for (int list = 0; list < 8; ++list)
            for (int row = 0; row < form->Grid(list)->RowCount(); ++row)
                read += form->Grid(list)->Cell(row) != kUnread;
        return read;
    }

    bool EndLineShown() const { return !form->TransferLabel->isHidden(); }
    // The end line in full, whichever form the status line leaves room for.
    std::string EndLine() const { return form->TransferLabel->toolTip().toStdString(); }
    std::string EndLineShownNow() const { return form->TransferLabel->text().toStdString(); }

    std::vector<int> progress;
};

// Every register of the lists as the grid entry it fills.
template <typename Check>
void ForEveryListRegister(Check check) {
    for (int reg = 40; reg <= 255; ++reg) {
        const auto entry = instrument::EntryOfRegister(static_cast<std::uint16_t>(reg));
        if (entry && !(entry->List == instrument::kTrailerList && entry->Entry >= 70))
            check(reg, *entry, instrument::IsAddressRegister(static_cast<std::uint16_t>(reg)));
    }
}

}  // namespace

TEST_F(JobsTest, WriteAllAndReadAllMoveEveryListWithTheirProgressAndEnd) {
    EXPECT_FALSE(form->ReadAllAction->isEnabled());
    EXPECT_FALSE(form->WriteAllAction->isEnabled());
    ConnectTo();
    EXPECT_TRUE(form->ReadAllAction->isEnabled());
    EXPECT_TRUE(form->WriteAllAction->isEnabled());
    EXPECT_TRUE(form->RetrieveButton->actions().contains(form->ReadAllAction));
    EXPECT_TRUE(form->SendButton->actions().contains(form->WriteAllAction));
    EXPECT_TRUE(form->PlantSG->actions().contains(form->ReadAllAction));

    ForEveryListRegister([&](int, instrument::RegisterEntry entry, bool) {
        form->Grid(entry.List)->SetCell(entry.Entry, "W" + std::to_string(entry.List) + "-" +
                                                         std::to_string(entry.Entry));
    });
    form->WriteAllAction->trigger();
    EXPECT_FALSE(form->TransferProgress->isHidden());
    EXPECT_EQ(form->TransferProgress->maximum(), kAllEntries);
    ASSERT_TRUE(QtWaitUntil([&] { return EndLineShown(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(form->TransferProgress->isHidden());
    EXPECT_EQ(EndLine(), "Written to A1234: all lists, 214 entries");
    ForEveryListRegister([&](int reg, instrument::RegisterEntry entry, bool address) {
        const std::string text = "W" + std::to_string(entry.List) + "-" +
                                 std::to_string(entry.Entry);
        EXPECT_EQ(instrument->Register(reg), address ? instrument::EncodeAddress(text)
                                                     : instrument::EncodeEntry(text))
            << "register " << reg;
    });
    // The bar rose one entry at a time to its end.
    ASSERT_FALSE(progress.empty());
    for (std::size_t i = 1; i < progress.size(); ++i) ASSERT_EQ(progress[i], progress[i - 1] + 1);
    EXPECT_EQ(progress.back(), kAllEntries);

    // The next job's start takes the line away; its own end puts it back.
    MarkEveryEntryUnread();
    progress.clear();
    form->ReadAllAction->trigger();
    EXPECT_FALSE(EndLineShown());
    ASSERT_TRUE(QtWaitUntil([&] { return EndLineShown(); }, std::chrono::seconds(30)));
    EXPECT_EQ(EndLine(), "Read from A1234: all lists, 214 entries");
    // Once the status text has gone, the whole line shows.
    ASSERT_TRUE(QtWaitUntil([&] { return form->ActivityLabel->isHidden(); }));
    EXPECT_EQ(EndLineShownNow(), EndLine());
    EXPECT_EQ(progress.back(), kAllEntries);
    ForEveryListRegister([&](int reg, instrument::RegisterEntry entry, bool address) {
        const std::string data = instrument->Register(reg);
        EXPECT_EQ(form->Grid(entry.List)->Cell(entry.Entry),
                  address ? instrument::DecodeAddress(data) : instrument::DecodeEntry(data))
            << "register " << reg;
    });
    EXPECT_TRUE(messages.Messages().isEmpty());
}

TEST_F(JobsTest, AnotherPressEndsTheJobAsIncompleteAndItsLineStaysWhileTheNewOneRuns) {
    ConnectTo();
    MarkEveryEntryUnread();
    form->ReadAllAction->trigger();
    ASSERT_TRUE(QtWaitUntil([&] { return form->TransferProgress->value() >= 120; }));
    // Read on the brake page while the trailers are being read.
    form->TabbedNotebook1->setCurrentIndex(3);
    form->RetrieveButton->click();
    const int moved = EntriesRead();
    ASSERT_TRUE(EndLineShown());
    EXPECT_EQ(EndLine(), "Incomplete read from A1234: all lists, " + std::to_string(moved) +
                             " of 214 entries - another press");
    // The brake read runs with its own count while the job's line stays.
    EXPECT_EQ(form->TransferProgress->maximum(), 4);
    EXPECT_FALSE(form->TransferProgress->isHidden());
    ASSERT_TRUE(QtWaitUntil([&] { return Idle(); }));
    EXPECT_EQ(EndLine(), "Read from A1234: Brake, 4 entries");
}

// A job cut off by the instrument: the line says so with the entries that had come in.
TEST_F(JobsTest, AGarbledReplyASilentInstrumentAndAVanishedDeviceEndTheJobIncomplete) {
    struct Case {
        const char* name;
        void (*fault)(sim::FaultSettings&);
        const char* reason;
    };
    for (const Case& c : {
             Case{"garbled", [](sim::FaultSettings& f) { f.badChecksum = true; }, "garbled reply"},
             Case{"silent", [](sim::FaultSettings& f) { f.silent = true; }, "no reply"},
             Case{"vanished",
                  [](sim::FaultSettings& f) {
                      f.disconnectAfter = 47;
                      f.every = 1000;
                  },
                  "device gone"},
         }) {
        SCOPED_TRACE(c.name);
        sim::FaultSettings faults;
        faults.every = 47;  // the job's 40th reply
        c.fault(faults);
        ConnectTo(faults);
        MarkEveryEntryUnread();
        form->ReadAllAction->trigger();
        ASSERT_TRUE(QtWaitUntil([&] { return EndLineShown(); }, std::chrono::seconds(20)));
        const int moved = EntriesRead();
        EXPECT_EQ(moved, std::string(c.name) == "vanished" ? 40 : 39);
        EXPECT_EQ(EndLine(), "Incomplete read from A1234: all lists, " + std::to_string(moved) +
                                 " of 214 entries - " + c.reason);
        EXPECT_TRUE(form->TransferProgress->isHidden());
        // The status line is busy asking again (or saying the port has gone): the end line
        // keeps the few words that fit beside it.
        if (!form->ActivityLabel->isHidden()) {
            EXPECT_EQ(EndLineShownNow(), "Incomplete: " + std::to_string(moved) + " of 214");
        }
        form.reset();
        form = std::make_unique<TMainForm>();
        form->LocalClock = [this] { return clock; };
        progress.clear();
    }
    messages.Take();
}
