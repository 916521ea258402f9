// The way out of a port where no instrument answers: the window gives the port up, and another
// port then reaches the simulated instrument.
#include <QLabel>

#include "ConversationFixture.h"
#include "support/PtyPair.h"

TEST_F(ConversationTest, AWrongPortIsGivenUpAndAnotherOneConnects) {
    // COM3 is a line where nothing ever answers.
    PtyPair silent;
    published.Link(3, silent.SlavePath());
    StartInstrument();
    form->NoAnswerWatch.SetLimit(std::chrono::seconds(2));
    ASSERT_TRUE(QtWaitUntil([&] { return Listed(3) && Listed(kCom); }, std::chrono::seconds(5)));

    ClickPort(3);
    form->ConnectButton->click();
    ASSERT_TRUE(form->SioComPort1.Open());
    EXPECT_FALSE(form->CommsRG->isEnabled());
    EXPECT_EQ(form->NoAnswerWatch.WaitingOn(), 3);
    ASSERT_TRUE(QtWaitUntil([&] { return form->CommsRG->isEnabled(); }));
    EXPECT_EQ(form->NoAnswerWatch.GaveUpOn(), 3);
    // It keeps asking there (about every ten seconds), and the status line keeps saying that
    // nothing answers.
    silent.ReadUntilQuiet(std::chrono::milliseconds(50));
    std::string asked;
    ASSERT_TRUE(QtWaitUntil(
        [&] {
            asked += silent.Read(64, std::chrono::milliseconds(20));
            return asked.find('\r') != std::string::npos;
        },
        std::chrono::seconds(20)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->SioComPort1.Open());
    EXPECT_EQ(form->ActivityLabel->text().toStdString(),
              "No instrument on COM3; choose another port");
    EXPECT_FALSE(form->ActivityLabel->isHidden());

    // The same port again changes nothing; another one closes this one.
    ClickPort(3);
    EXPECT_TRUE(form->SioComPort1.Open());
    ClickPort(kCom);
    EXPECT_FALSE(form->SioComPort1.Open());
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_TRUE(form->ActivityLabel->isHidden());

    // Connect starts on the port now chosen, where the instrument answers and is remembered.
    ASSERT_TRUE(form->ConnectButton->isEnabled());
    form->ConnectButton->click();
    ASSERT_TRUE(QtWaitUntil([&] { return Idle() && form->SerialEB->text() == "A1234"; }));
    EXPECT_EQ(form->SioComPort1.ComNumber(), kCom);
    EXPECT_FALSE(form->CommsRG->isEnabled());
    EXPECT_EQ(form->NoAnswerWatch.WaitingOn(), 0);  // nothing is given up while it answers
    EXPECT_EQ(form->NoAnswerWatch.GaveUpOn(), 0);
    EXPECT_EQ(TRememberedPort().Load(), kCom);
    EXPECT_TRUE(messages.Messages().isEmpty()) << messages.Messages().join("|").toStdString();
}
