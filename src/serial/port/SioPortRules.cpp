/*
 * Holds pure functions behind the port settings, which TSioCustomComPort calls to fill in flow
 * thresholds, encode the flow and line options for the dispatcher, map open failures to sio codes
 * and choose trace or log steps. None of them touches a device or keeps state.
 */
#include "serial/port/SioPortRules.h"

#include "serial/errors/SioErrorCodes.h"

namespace sio {

TFlowThresholds DeriveThresholds(TFlowThresholds current, std::uint16_t inSize, double fullShare,
                                 double resumeShare) {
    // Example: Full 0 with inSize 4096 and fullShare 0.9 gives 3686.4, stored as 3686; Resume 0
    // with resumeShare 0.1 then becomes 409. Resume is tested against the Full value already
    // corrected.
    if (current.Full == 0 || current.Full > inSize)
        current.Full = static_cast<std::uint16_t>(inSize * fullShare);
    if (current.Resume == 0 || current.Resume > current.Full)
        current.Resume = static_cast<std::uint16_t>(inSize * resumeShare);
    return current;
}

// 90 % of the queue, not of the value: a level above the queue stays unusable otherwise.
std::uint16_t ClampBufferFull(std::uint16_t value, std::uint16_t inSize) {
    // Example: 5000 on a 4096 queue becomes 3686, while 3000 stays 3000.
    return value > inSize ? static_cast<std::uint16_t>(inSize * 0.9) : value;
}

std::uint16_t ClampBufferResume(std::uint16_t value, std::uint16_t full) {
    // Example: 4000 against a full level of 3686 becomes 368.
    return value > full ? static_cast<std::uint16_t>(full * 0.1) : value;
}

// swfBoth gives 3, the bits of swfTransmit (1) and swfReceive (2) together; swfNone gives 0, which
// SetSWFlowOptions takes as flow off.
std::uint32_t SoftwareFlowWord(TSWFlowOptions options) {
    switch (options) {
        case TSWFlowOptions::swfBoth:
            return 3;
        case TSWFlowOptions::swfTransmit:
            return 1;
        case TSWFlowOptions::swfReceive:
            return 2;
        case TSWFlowOptions::swfNone:
            break;
    }
    return 0;
}

std::uint32_t LineOptionsByte(bool dtr, bool rts, THWFlowOptionSet hardwareFlow) {
    std::uint32_t options = 0;
    if (dtr) options |= 0x01;
    if (rts) options |= 0x02;
    if (hardwareFlow & hwfUseDTR) options |= 0x10;
    if (hardwareFlow & hwfUseRTS) options |= 0x20;
    return options;
}

std::int32_t TranslateOpenResult(std::int32_t code) {
    // Any other code, success included, passes through unchanged.
    if (code == -5) return ecAlreadyOpen;
    if (code == -2 || code == -3) return ecBadId;
    return code;
}

TTraceLogState ClosedTraceState(TTraceLogState requested) {
    return requested == TTraceLogState::tlOn ? TTraceLogState::tlOn : TTraceLogState::tlOff;
}

TTraceStep TraceTransition(TTraceLogState current, TTraceLogState requested) {
    using S = TTraceLogState;
    using A = TTraceAction;
    // A store exists while running or paused; only then is there anything to discard, write or
    // reset.
    const bool active = current == S::tlOn || current == S::tlPause;
    switch (requested) {
        case S::tlOff:
            return {active ? A::Discard : A::None, S::tlOff};
        case S::tlOn:
            // Every state other than tlPause opens a fresh store.
            return {current == S::tlPause ? A::Resume : A::Start, S::tlOn};
        case S::tlDump:
            // Dumping and appending both end at tlOff once the store is written out.
            return {active ? A::ResumeAndWrite : A::None, S::tlOff};
        case S::tlAppend:
            return {active ? A::ResumeAndAppend : A::None, S::tlOff};
        case S::tlClear:
            // Clearing keeps the current state, so a paused trace stays paused after the reset.
            return {active ? A::Reset : A::None, current};
        case S::tlPause:
            // Only a running trace can be paused; a paused state without a trace would later
            // "resume" into no recording at all.
            if (current == S::tlOn) return {A::Pause, S::tlPause};
            return {A::None, current};
    }
    return {A::None, current};
}

}  // namespace sio
