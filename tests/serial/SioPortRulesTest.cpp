// The com port's rules that need no device.
#include <gtest/gtest.h>

#include "serial/errors/SioErrorCodes.h"
#include "serial/port/SioPortRules.h"

using namespace sio;
using S = TTraceLogState;
using A = TTraceAction;

// Given {full, resume} values are kept when usable. {0,0}, or full above the 4096 queue with
// resume above full, are replaced by truncated fractions of the queue: 4096 × 0.9 = 3686.4 gives
// 3686, ×0.1 gives 409, ×0.75 gives 3072 and ×0.25 gives 1024.
TEST(SioPortRules, FlowThresholdsAreDerivedOnlyWhenUnusable) {
    auto t = DeriveThresholds({0, 0}, 4096, 0.9, 0.1);
    EXPECT_EQ(t.Full, 3686);
    EXPECT_EQ(t.Resume, 409);
    t = DeriveThresholds({3000, 500}, 4096, 0.75, 0.25);
    EXPECT_EQ(t.Full, 3000);
    EXPECT_EQ(t.Resume, 500);
    t = DeriveThresholds({5000, 4000}, 4096, 0.75,
                         0.25);  // full above the queue, resume above full
    EXPECT_EQ(t.Full, 3072);
    EXPECT_EQ(t.Resume, 1024);
    // A full value above the queue becomes 90 % of it, and one equal to the queue is kept. A
    // resume above full becomes a tenth of full (300 against 200 gives 20), and one equal to full
    // is kept.
    EXPECT_EQ(ClampBufferFull(5000, 4096), 3686);
    EXPECT_EQ(ClampBufferFull(4096, 4096), 4096);
    EXPECT_EQ(ClampBufferResume(300, 200), 20);
    EXPECT_EQ(ClampBufferResume(200, 200), 200);
}

TEST(SioPortRules, OpenOptionsAndFailures) {
    // The first flag sets bit 0 and the second sets bit 1. Hardware-flow options add higher bits:
    // 0x10 for DTR with CTS and 0x20 for RTS.
    EXPECT_EQ(LineOptionsByte(true, true, 0), 0x03u);
    EXPECT_EQ(LineOptionsByte(false, true, hwfUseDTR | hwfRequireCTS), 0x12u);
    EXPECT_EQ(LineOptionsByte(true, false, hwfUseRTS), 0x21u);
    // Both directions give 3 and receive only gives 2.
    EXPECT_EQ(SoftwareFlowWord(TSWFlowOptions::swfBoth), 3u);
    EXPECT_EQ(SoftwareFlowWord(TSWFlowOptions::swfReceive), 2u);
    // Driver results -5, -2 and -3 map to error codes. Every other value, negative or zero, passes
    // through unchanged.
    EXPECT_EQ(TranslateOpenResult(-5), ecAlreadyOpen);
    EXPECT_EQ(TranslateOpenResult(-2), ecBadId);
    EXPECT_EQ(TranslateOpenResult(-3), ecBadId);
    EXPECT_EQ(TranslateOpenResult(-13), -13);
    EXPECT_EQ(TranslateOpenResult(0), 0);
}

TEST(SioPortRules, TraceStateTransitions) {
    // Closing turns a paused state off and leaves on as it is.
    EXPECT_EQ(ClosedTraceState(S::tlPause), S::tlOff);
    EXPECT_EQ(ClosedTraceState(S::tlOn), S::tlOn);

    auto step = [](S current, S requested) {
        const TTraceStep s = TraceTransition(current, requested);
        return std::pair(s.Action, s.Result);
    };
    EXPECT_EQ(step(S::tlOff, S::tlOn), std::pair(A::Start, S::tlOn));
    EXPECT_EQ(step(S::tlPause, S::tlOn), std::pair(A::Resume, S::tlOn));
    // Requesting on while already on starts again rather than doing nothing.
    EXPECT_EQ(step(S::tlOn, S::tlOn), std::pair(A::Start, S::tlOn));  // forced at open
    EXPECT_EQ(step(S::tlOn, S::tlOff), std::pair(A::Discard, S::tlOff));
    EXPECT_EQ(step(S::tlOff, S::tlOff), std::pair(A::None, S::tlOff));
    // Dump and append resume a paused or running trace, write it and end off. With nothing running
    // they do nothing.
    EXPECT_EQ(step(S::tlPause, S::tlDump), std::pair(A::ResumeAndWrite, S::tlOff));
    EXPECT_EQ(step(S::tlOn, S::tlAppend), std::pair(A::ResumeAndAppend, S::tlOff));
    EXPECT_EQ(step(S::tlOff, S::tlDump), std::pair(A::None, S::tlOff));
    // Clear resets the contents and stays on.
    EXPECT_EQ(step(S::tlOn, S::tlClear), std::pair(A::Reset, S::tlOn));
    EXPECT_EQ(step(S::tlOn, S::tlPause), std::pair(A::Pause, S::tlPause));
    // Pausing needs a running trace.
    EXPECT_EQ(step(S::tlOff, S::tlPause), std::pair(A::None, S::tlOff));
}
