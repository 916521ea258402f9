/*
 * Drives the dispatcher's trace and dispatch-log stores from the Tracing and Logging properties
 * through one shared path. SetTracing and SetLogging call ApplyTraceState with a flag that picks
 * one store's member-pointer table, size, name and hex settings. TraceTransition chooses the
 * action, which runs on the dispatcher before the new state is written back. The size setters
 * clamp the size and restart a live store through RestartStore.
 */
#include <algorithm>

#include "serial/errors/SioExcept.h"
#include "serial/port/SioPort.h"
#include "serial/port/SioPortRules.h"

// The Tracing and Logging properties drive the dispatcher's trace and dispatch-log stores.

namespace {

// The trace and the log differ only in the store they drive and the settings they use.
struct TStoreCalls {
    std::int32_t (TSioBaseDispatcher::*open)(std::int32_t);
    std::int32_t (TSioBaseDispatcher::*write)(const std::string&, bool, bool, bool);
    void (TSioBaseDispatcher::*reset)();
    void (TSioBaseDispatcher::*discard)();
    void (TSioBaseDispatcher::*resume)();
    void (TSioBaseDispatcher::*pause)();
};

// Each entry is called as (d->*calls.x)(...) on the open dispatcher, so one code path serves both
// stores.
const TStoreCalls TraceCalls{&TSioBaseDispatcher::TraceOpen,   &TSioBaseDispatcher::TraceWrite,
                             &TSioBaseDispatcher::TraceReset,  &TSioBaseDispatcher::TraceDiscard,
                             &TSioBaseDispatcher::TraceResume, &TSioBaseDispatcher::TracePause};
const TStoreCalls LogCalls{&TSioBaseDispatcher::LogOpen,   &TSioBaseDispatcher::LogWrite,
                           &TSioBaseDispatcher::LogReset,  &TSioBaseDispatcher::LogDiscard,
                           &TSioBaseDispatcher::LogResume, &TSioBaseDispatcher::LogPause};

}  // namespace

void TSioCustomComPort::SetTracing(TTraceLogState state) {
    ApplyTraceState(false, state);
}

void TSioCustomComPort::SetLogging(TTraceLogState state) {
    ApplyTraceState(true, state);
}

void TSioCustomComPort::ApplyTraceState(bool log, TTraceLogState requested) {
    // current refers to tracing_ or logging_ itself, so the final assignment updates the property.
    TTraceLogState& current = log ? logging_ : tracing_;
    if (SkipUnchanged(requested == current)) return;
    TSioBaseDispatcher* d = OpenDispatcher();
    if (!d) {
        // Nothing reaches the dispatcher while the port is closed: a requested tlOn stays tlOn and
        // every other request is stored as tlOff.
        current = sio::ClosedTraceState(requested);
        return;
    }
    const TStoreCalls& calls = log ? LogCalls : TraceCalls;
    const std::uint32_t size = log ? logSize_ : traceSize_;
    const std::string& name = log ? logName_ : traceName_;
    const bool hex = log ? logHex_ : traceHex_;
    const bool allHex = log ? logAllHex_ : traceAllHex_;
    const sio::TTraceStep step = sio::TraceTransition(current, requested);
    switch (step.Action) {
        case sio::TTraceAction::None:
            break;
        case sio::TTraceAction::Discard:
            (d->*calls.discard)();
            break;
        case sio::TTraceAction::Start:
            // The fresh store is opened at the size stored for it now.
            CheckResult(this, (d->*calls.open)(static_cast<std::int32_t>(size)));
            break;
        case sio::TTraceAction::Resume:
            (d->*calls.resume)();
            break;
        case sio::TTraceAction::ResumeAndWrite:
        case sio::TTraceAction::ResumeAndAppend:
            (d->*calls.resume)();
            CheckResult(this,
                        (d->*calls.write)(name, step.Action == sio::TTraceAction::ResumeAndAppend,
                                          hex, allHex));
            break;
        case sio::TTraceAction::Reset:
            (d->*calls.reset)();
            break;
        case sio::TTraceAction::Pause:
            (d->*calls.pause)();
            break;
    }
    // The state is written after the action, so Dump and Append reach tlOff only once the store
    // has been written.
    current = step.Result;
}

void TSioCustomComPort::SetTraceSize(std::uint32_t size) {
    // Clamping comes before the comparison, so any request above the maximum counts as the
    // maximum; the plain comparison means the force flag never restarts the store.
    size = std::min(size, sio::MaxTraceSize);
    if (size == traceSize_) return;
    traceSize_ = size;
    RestartStore(false);
}

void TSioCustomComPort::SetLogSize(std::uint32_t size) {
    size = std::min(size, sio::MaxLogSize);
    if (size == logSize_) return;
    logSize_ = size;
    RestartStore(true);
}

// A new size takes effect at once: a running store starts afresh at that size, a paused one
// is dropped.
void TSioCustomComPort::RestartStore(bool log) {
    TSioBaseDispatcher* d = OpenDispatcher();
    // On a closed port the new size is only stored, and the next Start uses it.
    if (!d) return;
    const TStoreCalls& calls = log ? LogCalls : TraceCalls;
    TTraceLogState& current = log ? logging_ : tracing_;
    if (current == TTraceLogState::tlOn) {
        (d->*calls.discard)();
        CheckResult(this, (d->*calls.open)(static_cast<std::int32_t>(log ? logSize_ : traceSize_)));
    } else if (current == TTraceLogState::tlPause) {
        (d->*calls.discard)();
        // A paused store is not reopened, so the property falls back to tlOff.
        current = TTraceLogState::tlOff;
    }
}
