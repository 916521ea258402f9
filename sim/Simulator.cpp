/*
 * Builds the simulator from parsed options and runs it. The constructor wires the engine, fault
 * injector and instrument peer, and optionally adds a state file, a conversation log and a dongle
 * in front. It then starts the line server on the pseudo-terminal's master side before publishing
 * the COM link, and announces the port. Serve maps how the server ended to an exit status.
 * StopOnSignals sends SIGINT, SIGTERM and SIGHUP to Stop through a global atomic pointer.
 */
#include "sim/Simulator.h"

#include <signal.h>

#include <atomic>

#include "sim/ESimError.h"

namespace sim {

// instrument_ is built from engine_ and faults_, which the header declares before it. Reordering
// those declarations would hand it members not yet constructed.
Simulator::Simulator(const SimOptions& options, std::ostream& out, std::ostream& err)
    : out_(out),
      err_(err),
      engine_(options.identity),
      faults_(options.faults),
      instrument_(engine_, faults_) {
    if (!options.stateFile.empty()) {
        state_.emplace(options.stateFile);
        // Starts from the engine's current registers, so registers the file leaves out keep their
        // defaults.
        Registers registers = engine_.AllRegisters();
        if (state_->Load(registers)) {
            engine_.SetRegisters(registers);
        } else {
            state_->Save(
                registers);  // a file we cannot write is reported now, not at the first write
        }
        // Any register write saves every register. The written index is ignored.
        engine_.OnRegisterWritten = [this](int) { SaveState(); };
    }
    if (options.verbose) {
        log_.emplace(out_);
        engine_.OnNote = [this](const std::string& note) { log_->Note(note); };
    }
    SimPeer* peer = &instrument_;
    // With a dongle, the server drives the dongle, which is built around the instrument peer,
    // instead of the instrument itself.
    if (options.dongle) peer = &dongle_.emplace(instrument_, options.dongleSettings);

    // The server watches the port before it is published, so it sees the program's first open.
    server_ = std::make_unique<LineServer>(pty_.MasterFd(), *peer, options.timing,
                                           log_ ? &*log_ : nullptr);
    link_ = std::make_unique<PortLink>(PortDirectory(), options.comNumber, pty_.SlavePath());

    out_ << "rostermate-sim: COM" << options.comNumber << " -> " << pty_.SlavePath() << " (link "
         << link_->LinkPath() << "), instrument " << engine_.Identity().serial
         << (options.dongle ? " behind a Bluetooth dongle" : "")
         << (options.timing.baud > 0 ? ", 9600 baud" : ", unpaced")
         << (options.faults.Any() ? ", faults on" : "") << '\n'
         << std::flush;
}

// Members are destroyed in reverse declaration order, so the server goes first, then the link,
// then the pseudo-terminal.
Simulator::~Simulator() = default;

int Simulator::Serve() {
    const LineServer::End end = server_->Run();
    if (log_) log_->Flush();
    switch (end) {
        case LineServer::End::Stopped:
            break;
        case LineServer::End::HungUp:
            pty_.Close();
            out_ << "rostermate-sim: line dropped after " << faults_.Replies() << " replies\n";
            break;
        // This is the only end that gives a non-zero status, and it returns without flushing out_.
        case LineServer::End::DeviceLost:
            err_ << "rostermate-sim: the pseudo-terminal failed\n";
            return 1;
    }
    out_ << std::flush;
    return 0;
}

// Called from the engine's write callback, so errors are reported on err_ and swallowed, and the
// simulator keeps serving.
void Simulator::SaveState() {
    try {
        state_->Save(engine_.AllRegisters());
    } catch (const ESimError& error) {
        err_ << "rostermate-sim: " << error.Message() << '\n' << std::flush;
    }
}

namespace {

// Null until StopOnSignals stores a simulator. It is atomic because the signal handler reads it.
std::atomic<Simulator*> signalTarget{nullptr};

void OnStopSignal(int) {
    if (Simulator* simulator = signalTarget.load()) simulator->Stop();
}

}  // namespace

void StopOnSignals(Simulator& simulator) {
    signalTarget.store(&simulator);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // sa_flags stays zero. Calling this again points the handlers at the newer simulator.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace sim
