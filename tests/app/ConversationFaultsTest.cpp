// The window against an instrument that vanishes in the middle of a transfer and comes back.
// (Silence and garbled replies are the conversation engine's own tests.)
#include <sys/resource.h>

#include <QLabel>

#include "ConversationFixture.h"
#include "instrument/RegisterMap.h"
#include "lists/grid/CvInterceptors.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds of processor time this process has used so far.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

using ConversationFaultsTest = ConversationTest;

}  // namespace

TEST_F(ConversationFaultsTest, AVanishedInstrumentIsReportedAndFoundAgainWhenItReturns) {
    StartInstrument();
    Connect();
    form->TabbedNotebook1->setCurrentIndex(0);
    form->RetrieveButton->click();
    ASSERT_TRUE(QtWaitUntil([&] { return Payloads().size() >= 20; }));
    // The instrument goes away in the middle of the transfer, port link and all.
    published.Stop();

    ASSERT_TRUE(QtWaitUntil([&] { return !form->ActivityLabel->isHidden() &&
                                         form->ActivityLabel->text() ==
                                             "Problem transmitting on COM9"; },
                            std::chrono::seconds(15)));
    // Let go from inside the port's own event, the port finishes closing a moment later.
    EXPECT_TRUE(QtWaitUntil([&] { return !form->SioComPort1.Open(); }));
    // Nothing spins while it is gone: the processor time over two seconds of waiting (the one
    // wait here that is for a time, since a time is what it measures).
    const double cpuBefore = ProcessCpuSeconds();
    const auto wallBefore = Clock::now();
    QtWaitUntil([] { return false; }, std::chrono::seconds(2));
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    EXPECT_LT((ProcessCpuSeconds() - cpuBefore) / wall, 0.05);

    // An instrument back on COM 9 is found without a click.
    StartInstrument();
    EXPECT_TRUE(QtWaitUntil([&] { return Idle() && form->SerialEB->text() == "A1234" &&
                                         form->ActivityLabel->isHidden(); },
                            std::chrono::seconds(20)));
    EXPECT_TRUE(form->SioComPort1.Open());
    EXPECT_TRUE(messages.Messages().isEmpty()) << messages.Messages().join("|").toStdString();
}

TEST_F(ConversationFaultsTest, AnIdleWindowHearsOfAVanishedInstrumentWithoutWaitingForItsPoll) {
    StartInstrument();
    Connect();
    // Right after an idle poll the next one is seconds away; the loss must not wait for it.
    const std::size_t sent = Payloads().size();
    ASSERT_TRUE(QtWaitUntil([&] { return Payloads().size() > sent && Idle(); },
                            std::chrono::seconds(15)));
    int polls = 0;
    QObject::connect(form->Timer1, &QTimer::timeout, [&] { ++polls; });
    published.Stop();
    ASSERT_TRUE(QtWaitUntil([&] { return !form->ActivityLabel->isHidden() &&
                                         form->ActivityLabel->text() ==
                                             "Problem transmitting on COM9"; },
                            std::chrono::seconds(15)));
    EXPECT_EQ(polls, 0);
    // Let go from inside the port's own event, the port finishes closing a moment later.
    EXPECT_TRUE(QtWaitUntil([&] { return !form->SioComPort1.Open(); }));

    StartInstrument();
    EXPECT_TRUE(QtWaitUntil([&] { return Idle() && form->SerialEB->text() == "A1234" &&
                                         form->ActivityLabel->isHidden(); },
                            std::chrono::seconds(20)));
    EXPECT_TRUE(messages.Messages().isEmpty()) << messages.Messages().join("|").toStdString();
}
