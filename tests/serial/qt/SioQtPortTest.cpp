// The com port under the Qt event loop: its events run on the GUI thread.
#include <gtest/gtest.h>

#include <QComboBox>
#include <cerrno>
#include <stdexcept>

#include "FakeSerialDevice.h"
#include "serial/errors/SioExceptionDisplay.h"
#include "serial/port/SioPort.h"
#include "serial/port/SioPortHooks.h"
#include "serial/posix/SioPortChoice.h"
#include "serial/posix/SioPosixErrors.h"
#include "serial/qt/SioQtGlue.h"
#include "serial/qt/SioQtNotifier.h"
#include "serial/qt/SioSelCom.h"
#include "support/QtWaitUntil.h"

namespace {

// The fixture's port opens a fake device through its dispatcher factory and keeps a raw pointer to
// it, so tests can inject arriving bytes. Text sent to the exception display is collected in
// shown.
class QtPortFixture : public ::testing::Test {
  protected:
    QtPortFixture() {
        // The glue is installed before the port is used, so its events go through the Qt notifier,
        // as the first test checks.
        InstallSioQtGlue();
        port.SetComNumber(1);
        // The factory runs on each open; device points into the dispatcher handed back to the
        // port, so it stays valid only while that dispatcher lives.
        port.SetDispatcherFactory([this](TSioCustomComPort&) {
            auto d = std::make_unique<TFakeSerialDevice>(nullptr, true);
            device = d.get();
            return std::unique_ptr<TSioBaseDispatcher>(std::move(d));
        });
        previous =
            SetSioExceptionDisplay([this](const std::string& text) { shown.push_back(text); });
    }
    // Restores the display and clears the notifier factory and port prompt hooks, so later tests
    // do not inherit them.
    ~QtPortFixture() override {
        SetSioExceptionDisplay(previous);
        SetSioNotifierFactory({});
        SetSioPortPrompt({});
    }

    TSioComPort port;
    TFakeSerialDevice* device = nullptr;
    std::vector<std::string> shown;
    TSioExceptionDisplay previous;
};

}  // namespace

TEST_F(QtPortFixture, EventsRunOnTheGuiThroughTheQtNotifier) {
    const auto gui = std::this_thread::get_id();
    std::vector<std::uint16_t> counts;
    std::string read;
    bool onGui = true;
    // The handler reads exactly count bytes and throws on its first call; the exception must be
    // shown once and must not stop the next notification.
    port.OnTriggerAvail = [&](TSioPort p, std::uint16_t count) {
        onGui = onGui && std::this_thread::get_id() == gui;
        counts.push_back(count);
        while (count--) read.push_back(p->ReadChar());
        if (counts.size() == 1) throw std::runtime_error("shown once");
    };
    port.SetOpen(true);
    // NotifyWindow being a TSioQtNotifier confirms that the glue took effect for this port.
    ASSERT_NE(dynamic_cast<TSioQtNotifier*>(port.NotifyWindow()), nullptr);
    device->Arrive("AB");
    ASSERT_TRUE(QtWaitUntil([&] { return counts.size() == 1; }));
    // C is sent only after the first notification was handled, so the counts come out as 2 then 1.
    device->Arrive("C");
    ASSERT_TRUE(QtWaitUntil([&] { return counts.size() == 2; }));
    EXPECT_EQ(counts, (std::vector<std::uint16_t>{2, 1}));
    EXPECT_EQ(read, "ABC");
    EXPECT_TRUE(onGui);
    EXPECT_EQ(shown, std::vector<std::string>{"shown once"});
}

TEST_F(QtPortFixture, ClosingInsideAHandlerFinishesThroughTheEventLoop) {
    bool closeHeard = false;
    // OnPortClose stores whether the port still reports open when it runs; the availability
    // handler closes the port from inside its own notification.
    port.OnPortClose = [&](TSioPort p) { closeHeard = p->Open(); };
    port.OnTriggerAvail = [&](TSioPort p, std::uint16_t) { p->SetOpen(false); };
    port.SetOpen(true);
    device->Arrive("x");
    // closeHeard turns true only if OnPortClose ran while the port was still open; the close then
    // completes later through the event loop and drops the dispatcher.
    ASSERT_TRUE(QtWaitUntil([&] { return closeHeard; }));
    ASSERT_TRUE(QtWaitUntil([&] { return !port.Open(); }));
    EXPECT_EQ(port.Dispatcher(), nullptr);
}

TEST(SioSelCom, OffersTheAvailablePortsAndYieldsTheChosenNumber) {
    std::vector<TSioSerialCommEntry> entries;
    for (int n : {1, 2, 3, 4, 51})
        entries.push_back({"", "COM" + std::to_string(n), "/dev/p" + std::to_string(n), n});
    // The probe reports a free device, a held one and one without access, and all three are
    // offered; code 2, a missing device, is left out, so COM4 and COM51 disappear.
    const auto numbers = AvailablePortNumbers(entries, [](const std::string& path) -> std::int32_t {
        if (path == "/dev/p1") return 0;
        if (path == "/dev/p2") return SioDeviceHeldCode();
        if (path == "/dev/p3") return SioCodeForErrno(EACCES);
        return 2;  // missing
    });
    EXPECT_EQ(numbers, (std::vector<std::uint16_t>{1, 2, 3}));

    // The dialog lists the numbers in the given order and preselects the first; SelectedNumber
    // follows the combo box's current index.
    TSioSelComDialog dialog(numbers);
    EXPECT_EQ(dialog.windowTitle(), "Select Port");
    ASSERT_EQ(dialog.PortList()->count(), 3);
    EXPECT_EQ(dialog.PortList()->itemText(2), "COM3");
    EXPECT_EQ(dialog.SelectedNumber(), 1);
    dialog.PortList()->setCurrentIndex(2);
    EXPECT_EQ(dialog.SelectedNumber(), 3);
    EXPECT_EQ(PortNumberFromEntry("COM12"), 12);
    // A name without digits gives 0, the same value that marks a port without a number.
    EXPECT_EQ(PortNumberFromEntry("COM"), 0);
}

TEST_F(QtPortFixture, APortWithoutNumberAsksAndOpensTheChosenOne) {
    port.SetComNumber(0);
    // With number 0, opening asks the prompt hook; the answer 4 becomes the port's number, and the
    // device is opened as COM4.
    SetSioPortPrompt([] { return std::optional<std::uint16_t>(4); });
    port.SetOpen(true);
    EXPECT_EQ(port.ComNumber(), 4);
    EXPECT_EQ(device->DeviceName(), "COM4");
    port.SetOpen(false);
    port.SetComNumber(0);
    // An empty answer makes SetOpen throw ENoPortSelected and leaves the port closed.
    SetSioPortPrompt([] { return std::optional<std::uint16_t>(); });
    EXPECT_THROW(port.SetOpen(true), ENoPortSelected);
    EXPECT_FALSE(port.Open());
}
