// 100 MiB of random bytes poured into the open port as fast as the line takes them: the window
// stays responsive, its memory bounded, and the conversation picks up again afterwards.
#include <poll.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <atomic>
#include <random>
#include <thread>

#include "MainFormFixture.h"
#include "app/TRadioGroup.h"
#include "instrument/RegisterMap.h"
#include "lists/grid/CvInterceptors.h"
#include "sim/InstrumentEngine.h"
#include "support/GuiWatchdog.h"
#include "support/PtyPair.h"
#include "support/PublishedInstrument.h"
#include "support/QtWaitUntil.h"

namespace {

// An instrument on a pseudo-terminal that answers commands and, when asked, floods the line.
class FloodingInstrument {
  public:
    // The serving thread starts in the initializer list, yet sees ready members: thread_ is
    // declared last, and members are built in declaration order, so pty_, engine_ and the atomics
    // exist before Serve runs.
    FloodingInstrument() : thread_([this] { Serve(); }) {}
    ~FloodingInstrument() {
        // Serve's poll waits at most 10 ms, so the loop sees stop_ within about one wait and the
        // join below returns.
        stop_ = true;
        thread_.join();
    }

    const std::string& DevicePath() const { return pty_.SlavePath(); }
    const sim::InstrumentEngine& Engine() const { return engine_; }  // read once flooding ended
    // Serve sees the new count on its next pass and starts asking poll for POLLOUT.
    void Flood(std::size_t bytes) { floodLeft_ = bytes; }
    bool Flooding() const { return floodLeft_ > 0; }

  private:
    void Serve() {
        std::mt19937 random(42);
        std::string junk(64 * 1024, '\0');
        while (!stop_) {
            // POLLOUT is asked for only while flooding; an idle, writable master would otherwise
            // wake poll at once on every pass.
            pollfd fd{pty_.MasterFd(), static_cast<short>(POLLIN | (Flooding() ? POLLOUT : 0)), 0};
            // A timeout or a failed poll just goes round again, rechecking stop_ and the flood
            // count.
            if (::poll(&fd, 1, 10) <= 0) continue;
            if (fd.revents & POLLIN) {
                char buffer[512];
                const ssize_t got = ::read(pty_.MasterFd(), buffer, sizeof buffer);
                // While flooding, commands are read and dropped without reaching the engine;
                // replies start again once floodLeft_ reaches 0.
                if (got > 0 && !Flooding())
                    for (const std::string& reply : engine_.Feed(std::string_view(buffer, got)))
                        pty_.Write(reply);
            }
            if ((fd.revents & POLLOUT) && Flooding()) {
                // Each chunk is refilled from the generator seeded with 42, so every run sends the
                // same byte sequence.
                for (char& c : junk) c = static_cast<char>(random());
                // Each write sends at most 64 KiB or what is left; 100 MiB is 1600 full chunks if
                // the line takes each one whole.
                const ssize_t sent = ::write(pty_.MasterFd(), junk.data(),
                                             std::min(junk.size(), floodLeft_.load()));
                // Only the bytes taken are subtracted, so a partial write is finished later and a
                // failed write subtracts nothing.
                if (sent > 0) floodLeft_ -= static_cast<std::size_t>(sent);
            }
        }
    }

    PtyPair pty_;
    sim::InstrumentEngine engine_;
    // Atomic because the test thread sets and reads it while Serve lowers it.
    std::atomic<std::size_t> floodLeft_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

TEST_F(MainFormTest, AFloodOfRandomBytesLeavesTheWindowWorking) {
    FloodingInstrument instrument;
    PublishedInstrument port;
    port.Link(9, instrument.DevicePath());
    ASSERT_TRUE(QtWaitUntil([&] { return form->CommsRG->Items() == QStringList{" 9 "}; }));
    form->CommsRG->ItemButton(0)->click();
    form->ConnectButton->click();
    const auto connected = [&] { return form->Step == 99 && form->SerialEB->text() == "A1234"; };
    ASSERT_TRUE(QtWaitUntil(connected));

    // The watchdog starts after the connection is made, so only the flood and the recovery are
    // timed.
    GuiWatchdog watchdog;
    const double before = ResidentMiB();
    double highest = before;
    // 100u << 20 is 104,857,600 bytes.
    instrument.Flood(100u << 20);
    ASSERT_TRUE(QtWaitUntil(
        [&] {
            // Memory is sampled on each check of the wait, so the peak is only as fine as that
            // polling.
            highest = std::max(highest, ResidentMiB());
            return !instrument.Flooding();
        },
        std::chrono::minutes(4)));
    std::printf("[ flood ] resident %.1f MiB, at most %.1f MiB; longest GUI wait %lld ms\n", before,
                highest, static_cast<long long>(watchdog.LongestWait().count()));
    EXPECT_LT(highest - before, 16.0);
    EXPECT_LT(watchdog.LongestWait(), std::chrono::milliseconds(200));

    // The conversation comes back by itself, and a list can be read again.
    ASSERT_TRUE(QtWaitUntil(connected, std::chrono::seconds(30)));
    // Page 5 shows CompanySG, whose first entry is compared with the engine's register 255 below.
    form->TabbedNotebook1->setCurrentIndex(5);
    form->RetrieveButton->click();
    ASSERT_TRUE(QtWaitUntil([&] { return form->Step == 99; }));
    EXPECT_EQ(form->CompanySG->Cell(0), instrument::DecodeEntry(instrument.Engine().Register(255)));
}
