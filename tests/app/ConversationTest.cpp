// The window against the simulated instrument: the port list, connecting, the idle poll, reading
// and writing every list, setting the clock.
#include <QLabel>
#include <QToolTip>

#include "ConversationFixture.h"
#include "instrument/RegisterMap.h"
#include "lists/grid/CvInterceptors.h"
#include "serial/port/SioStatLt.h"

namespace {

// Builds the QString one byte to one character from the string's full length, so the simulator's
// raw register bytes compare exactly, embedded zero bytes included.
QString Text(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TEST_F(ConversationTest, ThePortListFollowsThePortsThatComeAndGo) {
    // Connect with nothing selected does nothing.
    form->ConnectButton->setEnabled(true);
    // The button is enabled by hand so that the click reaches its handler; with no port chosen
    // that handler must start no timer and open nothing.
    form->ConnectButton->click();
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(form->SioComPort1.Open());

    StartInstrument();
    ASSERT_TRUE(QtWaitUntil([&] { return Listed(kCom); }, std::chrono::seconds(3)));
    // Each item is the COM number with one space on either side, the same text that Listed and
    // ClickPort search for.
    EXPECT_EQ(Items(), QStringList{" 9 "});
    EXPECT_FALSE(form->ConnectButton->isEnabled());
    const auto* item = form->CommsRG->findChildren<QRadioButton*>().at(0);
    // The tooltip gives the device path on its first line and the kind of device on the second.
    EXPECT_EQ(item->toolTip(), Text(instrument->DevicePath()) + "\npseudo-terminal");
    ClickPort(kCom);
    EXPECT_EQ(form->SelectedComNumber(), kCom);
    EXPECT_TRUE(form->SearchButton->isEnabled());
    EXPECT_TRUE(form->ConnectButton->isEnabled());

    // The selected port goes: its item, the selection and both buttons go with it.
    published.Unpublish();
    // After the link is removed the item goes on a refresh, so the wait gives it up to 3 s.
    ASSERT_TRUE(QtWaitUntil([&] { return Items().isEmpty(); }, std::chrono::seconds(3)));
    EXPECT_EQ(form->SelectedComNumber(), 0);
    EXPECT_FALSE(form->SearchButton->isEnabled());
    EXPECT_FALSE(form->ConnectButton->isEnabled());
    // Back again, it is listed but not chosen.
    published.Link(kCom, instrument->DevicePath());
    ASSERT_TRUE(QtWaitUntil([&] { return Listed(kCom); }, std::chrono::seconds(3)));
    // An index of -1 means no item is chosen: a port that returns is not selected again by itself.
    EXPECT_EQ(form->CommsRG->ItemIndex(), -1);
    EXPECT_FALSE(form->ConnectButton->isEnabled());
    EXPECT_TRUE(messages.Messages().isEmpty());
}

TEST_F(ConversationTest, ConnectIdentifiesTheInstrumentAndSetsItsClock) {
    StartInstrument();
    Connect();
    EXPECT_TRUE(form->SioComPort1.Open());
    EXPECT_FALSE(form->CommsRG->isEnabled());
    EXPECT_TRUE(form->SioSLController1.Monitoring());
    EXPECT_FALSE(form->CoverPanel->isVisibleTo(form.get()));
    EXPECT_FALSE(form->TabbedNotebook1->isHidden());

    // The clock poll follows at once, then every 5 s.
    ASSERT_TRUE(QtWaitUntil([&] { return Payloads().size() >= 7; }));
    // After "Q", the D command carries the fixture clock as two hex digits per field, year less
    // 2000 first: 2026-03-04 05:06:07 becomes 1A 03 04 05 06 07.
    EXPECT_EQ(Payloads(), (std::vector<std::string>{"Q", "D1A0304050607", "E", "30010", "a8005",
                                                    "a8016", "E"}));
    EXPECT_TRUE(QtWaitUntil([&] { return form->ActivityLabel->isHidden(); }));

    // The label shows the time only to the minute, with the month name from the default locale, so
    // the seconds sent are dropped.
    const QString expectedTime =
        QLocale().toString(QDateTime(QDate(2026, 3, 4), QTime(5, 6)), "dd-MMM-yyyy  hh:mm");
    EXPECT_EQ(form->TimeLabel->text(), "Instrument time:  " + expectedTime);
    // Register 16 holds the calibration text back to front; the label shows it turned round.
    std::string calibration = instrument->Register(16);
    std::reverse(calibration.begin(), calibration.end());
    EXPECT_EQ(form->CalibLabel->text(), "Calibrate before:  " + Text(calibration));
    EXPECT_EQ(form->SoftVerLabel->text(), "V2.31 2026-11-02");
    EXPECT_EQ(form->TypeLabel->text(), "Brake tester 2B");
    EXPECT_EQ(form->SerialLabel->text(), "Serial:");
    EXPECT_FALSE(form->SerialLabel->isHidden());
    EXPECT_EQ(form->ConnectStepLabel->text(), "99");
    EXPECT_TRUE(form->OutLabel->text().startsWith("!A1234E"));
    // The reply reaches the window after the command goes out, so the incoming line needs a wait
    // where the outgoing line did not.
    EXPECT_TRUE(QtWaitUntil([&] { return form->InLabel->text().startsWith(":A1234E"); }));
    EXPECT_TRUE(messages.Messages().isEmpty());
}

TEST_F(ConversationTest, ReadingFillsEveryListWithTheInstrumentsEntries) {
    SimulatedInstrument::Settings settings;
    // The register is changed after the simulator starts but before Connect, so the first read
    // sees the bad character.
    StartInstrument(settings);
    // A character the instrument cannot hold: the entry arrives blanked there and marked.
    instrument->SetRegister(50, instrument::EncodeEntry("BAD\x7F" "ENTRY"));
    Connect();
    for (int page = 0; page < 7; ++page) Transfer(page, form->RetrieveButton);

    for (int reg = 40; reg <= 255; ++reg) {
        // Every register from 40 to 255 maps to a list entry except these two.
        if (reg == 217 || reg == 218) continue;  // trailer registers beyond the 70 entries
        const auto entry = instrument::EntryOfRegister(static_cast<std::uint16_t>(reg));
        ASSERT_TRUE(entry);
        const std::string data = instrument->Register(reg);
        std::string expected = instrument::IsAddressRegister(static_cast<std::uint16_t>(reg))
                                   ? instrument::DecodeAddress(data)
                                   : instrument::DecodeEntry(data);
        // The character the instrument cannot hold comes back as a space, and the entry is padded
        // to 16 characters like every other entry.
        if (reg == 50) expected = "BAD ENTRY       ";
        EXPECT_EQ(form->Grid(entry->List)->Cell(entry->Entry), expected) << "register " << reg;
        // The corrupt mark must be set for that entry alone, and every other entry must be left
        // unmarked.
        EXPECT_EQ(form->CorruptBits.IsSet(entry->List, entry->Entry), reg == 50) << reg;
    }
    // An address cell reads back 13 characters wide: 12 hex digits and a trailing space.
    EXPECT_EQ(form->AddressSG->Cell(0).size(), 13u);
    EXPECT_TRUE(messages.Messages().isEmpty());
}

TEST_F(ConversationTest, WhatIsWrittenIsReadBack) {
    StartInstrument();
    Connect();
    form->PlantSG->SetCell(0, "FIRST VAN");
    form->PlantSG->SetCell(98, "LAST TRUCK WITH A LONG NAME");
    form->CompanySG->SetCell(0, "Corvane Ltd");
    form->AddressSG->SetCell(7, "0012F3A4B5C6");
    form->FriendlySG->SetCell(0, "Tester 7");
    Transfer(0, form->SendButton);
    Transfer(5, form->SendButton);
    Transfer(6, form->SendButton);
    EXPECT_EQ(instrument->Register(48), instrument::EncodeEntry("FIRST VAN"));
    EXPECT_EQ(instrument->Register(146), instrument::EncodeEntry("LAST TRUCK WITH A"));
    // The company name is stored character-reversed and padded on the left to 16.
    EXPECT_EQ(instrument->Register(255), "     dtL enavroC");
    EXPECT_EQ(instrument->Register(47), " 6C5B4A3F2100000");
    EXPECT_EQ(instrument->Register(219), instrument::EncodeEntry("Tester 7"));
    // The write echoes have already put the instrument's texts into the grids.
    EXPECT_EQ(form->PlantSG->Cell(98), "LAST TRUCK WITH ");

    // All four grids are cleared before reading, so what appears after the reads can only come
    // from the instrument.
    for (TStringGrid* grid : {form->PlantSG, form->CompanySG, form->AddressSG, form->FriendlySG})
        for (int row = 0; row < grid->RowCount(); ++row) grid->SetCell(row, "");
    Transfer(0, form->RetrieveButton);
    Transfer(5, form->RetrieveButton);
    Transfer(6, form->RetrieveButton);
    EXPECT_EQ(form->PlantSG->Cell(0), "FIRST VAN       ");
    EXPECT_EQ(form->CompanySG->Cell(0), "Corvane Ltd     ");
    EXPECT_EQ(form->AddressSG->Cell(7), "0012F3A4B5C6 ");
    EXPECT_EQ(form->FriendlySG->Cell(0), "Tester 7        ");
    EXPECT_TRUE(messages.Messages().isEmpty());
}

TEST_F(ConversationTest, SetTimeSendsTheComputersClockAndShowsTheInstruments) {
    StartInstrument();
    Connect();
    // LocalClock returns this member by reference to the fixture, so a change made after Connect
    // is what the button sends.
    clock = QDateTime(QDate(2027, 11, 30), QTime(22, 59, 58));
    const std::size_t before = Payloads().size();
    form->SetTimeButton->click();
    ASSERT_TRUE(QtWaitUntil([&] { return Idle() && Payloads().size() >= before + 5; }));
    const std::vector<std::string> payloads = Payloads();
    EXPECT_EQ(std::vector<std::string>(payloads.begin() + static_cast<long>(before),
                                       payloads.begin() + static_cast<long>(before) + 5),
              (std::vector<std::string>{"D1B0B1E163B3A", "E", "30010", "a8005", "a8016"}));
    // Only the year and the tens of minutes are checked, so the instrument's clock may move on by
    // a few seconds before it is read.
    EXPECT_TRUE(form->TimeLabel->text().contains("2027  22:5")) << form->TimeLabel->text().toStdString();
}

TEST_F(ConversationTest, ConnectAgainAsksAgainAndTheListStaysAsItWasWhenOpened) {
    StartInstrument();
    Connect();
    // Ports that come after the port was opened are not listed.
    published.Link(12, instrument->DevicePath());
    int refreshTicks = 0;
    QObject::connect(form->Timer2, &QTimer::timeout, [&] { ++refreshTicks; });
    ASSERT_TRUE(QtWaitUntil([&] { return refreshTicks >= 2; }));
    EXPECT_EQ(Items(), QStringList{" 9 "});

    // Connect on an open port starts the sequence again without opening anything.
    const std::size_t before = Payloads().size();
    form->ConnectButton->setEnabled(true);
    form->ConnectButton->click();
    // The click resets the sequencer at once, before any reply arrives, and the first command of
    // the new sequence is "Q" again.
    EXPECT_EQ(form->Step, 0);
    ASSERT_TRUE(QtWaitUntil([&] { return Idle() && Payloads().size() >= before + 6; }));
    EXPECT_EQ(Payloads()[before], "Q");
    EXPECT_TRUE(form->SioComPort1.Open());
    EXPECT_TRUE(messages.Messages().isEmpty());
}

TEST_F(ConversationTest, APortThatCannotBeOpenedIsSaidSoAndTheSequencerTriesOnUse) {
    // A character device that is no serial line.
    published.Link(kCom, "/dev/null");
    ASSERT_TRUE(QtWaitUntil([&] { return Listed(kCom); }, std::chrono::seconds(3)));
    ClickPort(kCom);
    form->ConnectButton->click();
    const QStringList said = messages.Take();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith("Problem opening COM port\r\n/dev/null: "))
        << said[0].toStdString();
    EXPECT_TRUE(form->CommsRG->isEnabled());
    // Even though opening failed, the port list stays enabled and the sequencer timer still runs.
    EXPECT_TRUE(form->Timer1->isActive());
    // Its sends open the port on use, which fails the same way: said in the status line.
    ASSERT_TRUE(QtWaitUntil([&] { return !form->ActivityLabel->isHidden(); }));
    EXPECT_EQ(form->ActivityLabel->text(), "Problem transmitting on COM9");
    // Each send fails too, and the status line reports it while the sequencer stays at the idle
    // step.
    EXPECT_EQ(form->Step, 99);
}

TEST_F(ConversationTest, APortNumberedAbove255IsListedButCannotBeUsed) {
    StartInstrument();
    published.Link(300, instrument->DevicePath());
    ASSERT_TRUE(QtWaitUntil([&] { return Listed(300); }, std::chrono::seconds(3)));
    ClickPort(300);
    // The port is listed but cannot be chosen: the selection stays 0, so Connect starts nothing
    // and opens nothing.
    EXPECT_EQ(form->SelectedComNumber(), 0);
    form->ConnectButton->click();
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(form->SioComPort1.Open());
}
