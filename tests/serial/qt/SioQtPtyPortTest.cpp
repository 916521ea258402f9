// The com port on real pseudo-terminals under the Qt event loop: the test plays the instrument
// on the master side of each pair, published as a COM port through the port folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <thread>

#include "SioTestFiles.h"
#include "serial/errors/SioExceptionDisplay.h"
#include "serial/port/SioPort.h"
#include "serial/port/SioPortHooks.h"
#include "serial/port/SioStatLt.h"
#include "serial/posix/SioPosixDevice.h"
#include "serial/qt/SioQtGlue.h"
#include "serial/qt/SioStatusLight.h"
#include "support/ProcessCounts.h"
#include "support/PtyPair.h"
#include "support/QtWaitUntil.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// Two pseudo-terminal pairs are published as COM41 and COM42 through links in a temporary port
// folder. The handler records each count and whether the receive light was lit during the call,
// then reads that many bytes and runs afterRead if a test set one.
class QtPtyPortTest : public ::testing::Test {
  protected:
    QtPtyPortTest() {
        InstallSioQtGlue();
        // The links must exist before the port opens, because the port finds COM41 by name in that
        // folder.
        std::filesystem::create_symlink(first.SlavePath(), ports.Path() + "/COM41");
        std::filesystem::create_symlink(second.SlavePath(), ports.Path() + "/COM42");
        port.SetComNumber(41);
        port.SetBaud(9600);
        previous =
            SetSioExceptionDisplay([this](const std::string& text) { shown.push_back(text); });
        port.OnTriggerAvail = [this](TSioPort p, std::uint16_t count) {
            counts.push_back(count);
            rxLitInHandler.push_back(rx.Lit());
            for (std::uint16_t i = 0; i < count; ++i) received.push_back(p->ReadChar());
            if (afterRead) afterRead(p);
        };
    }
    ~QtPtyPortTest() override {
        // The port is closed first, while the pty pairs and the fixture's display hook are still
        // in place.
        port.SetOpen(false);
        SetSioExceptionDisplay(previous);
        SetSioNotifierFactory({});
        SetSioPortPrompt({});
    }

    // The instrument sends `bytes`; waits until the port's handler has read them all.
    void Answer(PtyPair& far, const std::string& bytes) {
        // The target adds to the bytes already received, so Answer works at any point of a
        // conversation.
        const std::size_t expected = received.size() + bytes.size();
        far.Write(bytes);
        ASSERT_TRUE(QtWaitUntil([&] { return received.size() == expected; }));
    }

    // ports is declared before portsEnv and the pairs, so the folder exists before the variable
    // names it and is removed only after the variable is restored.
    TempDir ports;
    ScopedEnv portsEnv{"ROSTERMATE_PORTS", ports.Path()};
    PtyPair first, second;
    TSioComPort port;
    TSioStatusLight tx, rx;
    std::vector<std::uint16_t> counts;
    std::vector<bool> rxLitInHandler;
    std::string received;
    // Optional extra step that runs inside the handler after the counted bytes are read.
    std::function<void(TSioPort)> afterRead;
    std::vector<std::string> shown;
    TSioExceptionDisplay previous;
};

}  // namespace

TEST_F(QtPtyPortTest, ArrivingBytesAreAnnouncedOnTheGuiThreadAndReadInOrder) {
    const auto gui = std::this_thread::get_id();
    bool onGui = true;
    bool emptyAfterwards = false;
    // After reading its count, the handler reads once more; that read must throw EBufferIsEmpty,
    // showing the count matched exactly what was buffered.
    afterRead = [&](TSioPort p) {
        onGui = onGui && std::this_thread::get_id() == gui;
        try {
            p->ReadChar();
        } catch (const EBufferIsEmpty&) {
            emptyAfterwards = true;
        }
    };
    port.SetOpen(true);
    Answer(first, ":12345A\r");
    EXPECT_EQ(received, ":12345A\r");
    // The bytes may arrive in more than one notification, so only the total of the counts is fixed
    // at 8.
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 8);
    EXPECT_TRUE(onGui);
    EXPECT_TRUE(emptyAfterwards);
}

TEST_F(QtPtyPortTest, WriteStringTakesTheFreeRoomAndNotAByteMore) {
    port.SetOutSize(256);
    port.SetOpen(true);
    // With a 256-byte output ring, 257 bytes are refused as a whole; the quiet read below confirms
    // that none of them went out.
    EXPECT_THROW(port.WriteString(std::string(257, 'x')), EOutputBufferTooSmall);
    port.WriteString(std::string(256, 'y'));  // the whole ring is free right after opening
    EXPECT_EQ(first.Read(256, 5s), std::string(256, 'y'));
    EXPECT_EQ(first.ReadUntilQuiet(200ms), "");
}

TEST_F(QtPtyPortTest, MissingAndHeldDevicesRaiseTheirOwnErrors) {
    port.SetComNumber(43);
    try {
        port.SetOpen(true);
        FAIL() << "a missing device opened";
    } catch (const EBadId& e) {
        // A number with no link in the port folder raises EBadId carrying exactly this message.
        EXPECT_EQ(e.Message(), "ie_BadId - Specified comport doesn't exist");
    }
    EXPECT_FALSE(port.Open());

    // Another device object holds the second pair's slave open, so opening COM42 must fail with
    // EAlreadyOpen rather than share the device.
    TSioPosixDevice holder;
    ASSERT_EQ(holder.Open(second.SlavePath()), 0);
    port.SetComNumber(42);
    try {
        port.SetOpen(true);
        FAIL() << "a held device opened";
    } catch (const EAlreadyOpen& e) {
        EXPECT_EQ(e.Message(), "ie_Open - device already open");
    }
    EXPECT_FALSE(port.Open());
}

TEST_F(QtPtyPortTest, ClosedPortsReopenOnlyWithAutoOpen) {
    // With auto-open as the fixture leaves it, writing to a closed port opens it first, and the
    // byte reaches the instrument.
    port.WriteString("Q");
    EXPECT_TRUE(port.Open());
    EXPECT_EQ(first.Read(1, 5s), "Q");
    port.SetOpen(false);
    // With auto-open switched off, the same write throws ECommNotOpen and the port stays closed.
    port.SetAutoOpen(false);
    EXPECT_THROW(port.WriteString("Q"), ECommNotOpen);
    EXPECT_FALSE(port.Open());
}

TEST_F(QtPtyPortTest, ClosingInsideTheHandlerFinishesAfterIt) {
    bool openAtClose = false;
    port.OnPortClose = [&](TSioPort p) { openAtClose = p->Open(); };
    afterRead = [](TSioPort p) { p->SetOpen(false); };
    port.SetOpen(true);
    Answer(first, "x");
    // OnPortClose saw the port still open, so a close requested inside the handler finishes only
    // after the handler returns, and it then frees the dispatcher.
    EXPECT_TRUE(openAtClose);
    ASSERT_TRUE(QtWaitUntil([&] { return !port.Open(); }));
    EXPECT_EQ(port.Dispatcher(), nullptr);
}

TEST_F(QtPtyPortTest, LightsFollowTrafficAcrossReopenAndANewNumber) {
    // Monitoring is switched on from OnPortOpen, so it is renewed on every open, including the
    // reopen after the number change.
    TSioSLController controller(&port);
    controller.Lights().SetTXDLight(&tx);
    controller.Lights().SetRXDLight(&rx);
    port.OnPortOpen = [&](TSioPort) { controller.SetMonitoring(true); };

    auto conversation = [&](PtyPair& far) {
        const std::size_t before = counts.size();
        bool txSeen = false;
        port.WriteString("!Q?####\r");
        // The transmit light may be lit only briefly, so txSeen latches the first time it is seen
        // lit before the test waits for it to go out.
        ASSERT_TRUE(QtWaitUntil([&] { return txSeen = txSeen || tx.Lit(); }));
        ASSERT_TRUE(QtWaitUntil([&] { return !tx.Lit(); }));
        EXPECT_EQ(far.Read(8, 5s), "!Q?####\r");
        Answer(far, ":OK\r");
        // The four-byte answer must come as a single notification, and the receive light must
        // already be lit while the handler reads.
        EXPECT_EQ(counts.size(), before + 1);  // once per notification
        EXPECT_TRUE(rxLitInHandler.back());
        ASSERT_TRUE(QtWaitUntil([&] { return !rx.Lit(); }));
    };

    port.SetOpen(true);
    conversation(first);
    port.SetOpen(false);
    port.SetOpen(true);
    conversation(first);
    // Changing the number while the port is open moves it onto the second pair, and the lights
    // must follow the new device.
    port.SetComNumber(42);
    conversation(second);
    // No handler or light update raised an exception through any of the reopenings.
    EXPECT_TRUE(shown.empty());
}

TEST_F(QtPtyPortTest, TraceOfAConversationIsWrittenWhenThePortCloses) {
    TempDir folder;
    const std::string path = folder.Path() + "/SERIAL.TRC";
    // The trace reaches the file only when the port closes; each direction appears under its own
    // heading, with the carriage return written as [0D].
    port.SetTraceName(path);
    port.SetTracing(TTraceLogState::tlOn);
    port.SetOpen(true);
    port.WriteString("!Q\r");
    EXPECT_EQ(first.Read(3, 5s), "!Q\r");
    Answer(first, ":OK\r");
    port.SetOpen(false);
    EXPECT_EQ(ReadFileText(path), "Transmit: \r\n!Q[0D]\r\n\r\nReceive: \r\n:OK[0D]");
}

TEST_F(QtPtyPortTest, TwoHundredCyclesLeaveNoThreadOrDescriptor) {
    port.SetOpen(true);  // the baseline follows one cycle (runtimes start helpers lazily)
    port.SetOpen(false);
    const int threads = ThreadCount();
    const int descriptors = OpenDescriptorCount();
    for (int i = 0; i < 200; ++i) {
        port.SetOpen(true);
        // Every 25th cycle carries traffic, so receiving is exercised and not only bare opening
        // and closing.
        if (i % 25 == 0) Answer(first, "z");
        port.SetOpen(false);
    }
    // Threads may end shortly after close returns, so their count is waited for, while descriptors
    // must already be back to the baseline.
    EXPECT_TRUE(QtWaitUntil([&] { return ThreadCount() == threads; }));
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
}
