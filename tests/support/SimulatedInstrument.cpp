/*
 * Runs a simulated device behind a pseudo-terminal master: a LineServer serves the line from its
 * own thread. LockedPeer fronts the instrument, or a dongle ahead of it, and takes the owner's
 * mutex on every call. The test-thread accessors take the same mutex, so they see consistent
 * registers. Members are built in declaration order: engine and faults before the peer, and the
 * pty before the server that uses its master descriptor. The thread starts last, and the
 * destructor stops the server before joining it.
 */
#include "support/SimulatedInstrument.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "sim/InstrumentPeer.h"

// Runs the device under the fixture's lock, so a test can look at the registers meanwhile.
class SimulatedInstrument::LockedPeer : public sim::SimPeer {
  public:
    LockedPeer(SimulatedInstrument& owner)
        : owner_(owner), instrument_(owner.engine_, owner.faults_) {
        // With a dongle, received bytes go to the dongle engine built around the instrument peer.
        if (owner.settings_.dongle) dongle_.emplace(instrument_, owner.settings_.dongleSettings);
    }

    std::vector<sim::Output> Receive(std::string_view bytes, TimePoint now) override {
        std::lock_guard lock(owner_.mutex_);
        // Every byte received is kept for Received(), whichever device handles it.
        received_.append(bytes);
        return Device().Receive(bytes, now);
    }
    std::vector<sim::Output> Due(TimePoint now) override {
        std::lock_guard lock(owner_.mutex_);
        return Device().Due(now);
    }
    std::optional<TimePoint> NextDue() const override {
        std::lock_guard lock(owner_.mutex_);
        // Only a dongle reports a due time of its own; the bare instrument answers only what it
        // receives.
        return dongle_ ? dongle_->NextDue() : std::nullopt;
    }
    const std::string& ReceivedLocked() const { return received_; }

  private:
    sim::SimPeer& Device() { return dongle_ ? static_cast<sim::SimPeer&>(*dongle_) : instrument_; }

    SimulatedInstrument& owner_;
    sim::InstrumentPeer instrument_;
    std::optional<sim::DongleEngine> dongle_;
    std::string received_;
};

namespace {

// A new pseudo-terminal starts at 38400 baud; a serial device at 9600, the instrument's own
// speed, which is why a program's open may find nothing to change about the line.
void SetNineSixHundred(const std::string& slavePath) {
    // The slave is opened only to set its speed; if the open fails, the line is left as it is.
    const int fd = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0) {
        ::cfsetispeed(&settings, B9600);
        ::cfsetospeed(&settings, B9600);
        ::tcsetattr(fd, TCSANOW, &settings);
    }
    ::close(fd);
}

}  // namespace

SimulatedInstrument::SimulatedInstrument() : SimulatedInstrument(Settings{}) {}

SimulatedInstrument::SimulatedInstrument(Settings settings)
    : settings_(std::move(settings)),
      engine_(settings_.identity),
      faults_(settings_.faults),
      peer_(std::make_unique<LockedPeer>(*this)),
      pty_(settings_.cookedLine ? PtySlave::AsTheKernelMakesIt : PtySlave::Raw),
      server_(std::make_unique<sim::LineServer>(
          pty_.MasterFd(), *peer_, settings_.timing, settings_.log,
          settings_.cookedLine ? sim::LineServer::SlaveSettings::LeaveAsFound
                               : sim::LineServer::SlaveSettings::MakeRaw)) {
    // A cooked line is brought to the instrument's 9600 baud.
    if (settings_.cookedLine) SetNineSixHundred(pty_.SlavePath());
    if (!settings_.stuckRegisters.empty()) {
        // Runs inside the write, under the lock, before the echo is made.
        engine_.OnRegisterWritten = [this, held = engine_.AllRegisters()](int index) {
            for (const int stuck : settings_.stuckRegisters) {
                if (stuck != index) continue;
                sim::Registers registers = engine_.AllRegisters();
                registers.at(static_cast<std::size_t>(index)) =
                    held.at(static_cast<std::size_t>(index));
                engine_.SetRegisters(registers);
            }
        };
    }
    thread_ = std::thread([this] {
        // Run returns on Stop or on hang-up; only on hang-up is the master closed and dropped_
        // set, under the lock.
        if (server_->Run() == sim::LineServer::End::HungUp) {
            std::lock_guard lock(mutex_);
            dropped_ = true;
            pty_.CloseMaster();
        }
    });
}

SimulatedInstrument::~SimulatedInstrument() {
    // Stop ends Run so the join can finish.
    server_->Stop();
    thread_.join();
}

std::string SimulatedInstrument::Register(int index) const {
    std::lock_guard lock(mutex_);
    return engine_.Register(index);
}

void SimulatedInstrument::SetRegister(int index, const std::string& text) {
    std::lock_guard lock(mutex_);
    sim::Registers registers = engine_.AllRegisters();
    // at() throws on an index outside the registers.
    registers.at(static_cast<std::size_t>(index)) = text;
    engine_.SetRegisters(registers);
}

std::string SimulatedInstrument::Received() const {
    std::lock_guard lock(mutex_);
    return peer_->ReceivedLocked();
}

bool SimulatedInstrument::LineDropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}
