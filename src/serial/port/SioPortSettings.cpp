/*
 * Holds the setters for the port's line, queue, flow, RS485, trigger and name properties. Each
 * stores its field and, when OpenDispatcher yields a dispatcher, passes the value on. Line
 * settings go out as one group through ApplyLineSettings and queue sizes as a pair, so changing
 * one resends the rest. Buffer levels reach the driver only through the flow setters, which
 * ReapplyFlow reruns under the force flag. RTS or CTS hardware flow and RS485 mode each switch the
 * other off.
 */
#include "serial/errors/SioErrorCodes.h"
#include "serial/errors/SioExcept.h"
#include "serial/port/SioPort.h"
#include "serial/port/SioPortRules.h"

// Property setters: a value set while the port is closed is stored and applied at the next
// open; while open it is applied at once. With the force flag (set during the open) a value is
// applied even when it equals the stored one.

void TSioCustomComPort::ApplyLineSettings() {
    if (TSioBaseDispatcher* d = OpenDispatcher())
        CheckResult(this, d->SetLineSettings(static_cast<std::uint32_t>(baud_),
                                             static_cast<std::uint8_t>(parity_),
                                             static_cast<std::uint8_t>(dataBits_),
                                             static_cast<std::uint8_t>(stopBits_)));
}

// The line and queue setters compare directly instead of using SkipUnchanged, so the force flag
// never makes them resend an equal value.
void TSioCustomComPort::SetBaud(std::int32_t baud) {
    if (baud == baud_) return;
    baud_ = baud;
    ApplyLineSettings();
}

void TSioCustomComPort::SetParity(TParity parity) {
    if (parity == parity_) return;
    parity_ = parity;
    ApplyLineSettings();
}

void TSioCustomComPort::SetDataBits(std::uint16_t bits) {
    if (bits == dataBits_) return;
    dataBits_ = bits;
    ApplyLineSettings();
}

void TSioCustomComPort::SetStopBits(std::uint16_t bits) {
    if (bits == stopBits_) return;
    stopBits_ = bits;
    ApplyLineSettings();
}

void TSioCustomComPort::SetInSize(std::uint16_t size) {
    if (size == inSize_) return;
    inSize_ = size;
    // Only the sizes are resent; thresholds derived from the old size are not recomputed here.
    if (TSioBaseDispatcher* d = OpenDispatcher()) d->SetQueueSizes(inSize_, outSize_);
}

void TSioCustomComPort::SetOutSize(std::uint16_t size) {
    if (size == outSize_) return;
    outSize_ = size;
    if (TSioBaseDispatcher* d = OpenDispatcher()) d->SetQueueSizes(inSize_, outSize_);
}

// A line handed to flow control stays under the driver (the dispatcher answers 1); the
// property then keeps its old value.
void TSioCustomComPort::SetDTR(bool on) {
    if (SkipUnchanged(on == dtr_)) return;
    if (TSioBaseDispatcher* d = OpenDispatcher()) {
        if (CheckResult(this, d->DriveDtr(on)) == 0) dtr_ = on;
    } else {
        dtr_ = on;
    }
}

void TSioCustomComPort::SetRTS(bool on) {
    if (SkipUnchanged(on == rts_)) return;
    if (TSioBaseDispatcher* d = OpenDispatcher()) {
        if (CheckResult(this, d->DriveRts(on)) == 0) rts_ = on;
    } else {
        rts_ = on;
    }
}

// DeriveThresholds replaces only a level that is 0 or out of range, so levels the program set
// itself are kept.
void TSioCustomComPort::RecomputeThresholds(double fullShare, double resumeShare) {
    const sio::TFlowThresholds t =
        sio::DeriveThresholds({bufferFull_, bufferResume_}, inSize_, fullShare, resumeShare);
    bufferFull_ = t.Full;
    bufferResume_ = t.Resume;
}

void TSioCustomComPort::SetHWFlowOptions(THWFlowOptionSet options) {
    if (SkipUnchanged(options == hwFlow_)) return;
    // Only the four handshake flags reach the dispatcher; other bits of the set are kept in
    // hwFlow_ but not sent. Example: with inSize 4096 and no levels set, hwfUseRTS derives 3686
    // and 409.
    const std::uint32_t word = options & (hwfUseDTR | hwfUseRTS | hwfRequireDSR | hwfRequireCTS);
    if (word != 0) RecomputeThresholds(0.9, 0.1);
    // A word of 0 is still sent, with the current levels.
    if (TSioBaseDispatcher* d = OpenDispatcher())
        CheckResult(this, d->SetHardwareFlow(bufferFull_, bufferResume_, word));
    hwFlow_ = options;
    // Either the RTS handshake or the CTS requirement turns RS485 mode off; SetRS485Mode(true) in
    // turn removes both flags.
    if (options & (hwfUseRTS | hwfRequireCTS)) SetRS485Mode(false);
}

void TSioCustomComPort::SetSWFlowOptions(TSWFlowOptions options) {
    if (SkipUnchanged(options == swFlow_)) return;
    const std::uint32_t word = sio::SoftwareFlowWord(options);
    // Software flow derives 75 % and 25 %: with inSize 4096 and no levels set, that gives 3072 and
    // 1024.
    if (word != 0) RecomputeThresholds(0.75, 0.25);
    if (TSioBaseDispatcher* d = OpenDispatcher()) {
        // A word of 0 uses a separate clearing call instead of being sent as a word.
        if (word != 0)
            CheckResult(this, d->SetSoftwareFlow(bufferFull_, bufferResume_, word));
        else
            CheckResult(this, d->ClearSoftwareFlow());
    }
    swFlow_ = options;
}

void TSioCustomComPort::ReapplyFlow() {
    // force_ is saved and restored rather than cleared, so a call made while the open already set
    // it leaves it set; on an exception it is restored before rethrowing.
    const bool previous = force_;
    force_ = true;
    try {
        // Each setter gets its own stored option, so the options stay as they are and only the
        // levels are resent.
        SetHWFlowOptions(hwFlow_);
        SetSWFlowOptions(swFlow_);
    } catch (...) {
        force_ = previous;
        throw;
    }
    force_ = previous;
}

void TSioCustomComPort::SetBufferFull(std::uint16_t level) {
    if (SkipUnchanged(level == bufferFull_)) return;
    // The unchanged test compares the raw level before clamping. Example: inSize 4096 and level
    // 5000 store 3686.
    bufferFull_ = sio::ClampBufferFull(level, inSize_);
    ReapplyFlow();
}

void TSioCustomComPort::SetBufferResume(std::uint16_t level) {
    if (SkipUnchanged(level == bufferResume_)) return;
    // Clamped against the full level stored now. Example: full 3686 and level 4000 store 368.
    bufferResume_ = sio::ClampBufferResume(level, bufferFull_);
    ReapplyFlow();
}

void TSioCustomComPort::SetXOnChar(char c) {
    if (SkipUnchanged(c == xOn_)) return;
    xOn_ = c;
    // Both characters go out together, so changing one resends the other.
    if (TSioBaseDispatcher* d = OpenDispatcher()) CheckResult(this, d->SetFlowChars(xOn_, xOff_));
}

void TSioCustomComPort::SetXOffChar(char c) {
    if (SkipUnchanged(c == xOff_)) return;
    xOff_ = c;
    if (TSioBaseDispatcher* d = OpenDispatcher()) CheckResult(this, d->SetFlowChars(xOn_, xOff_));
}

void TSioCustomComPort::SetUseEventWord(bool use) {
    if (SkipUnchanged(use == useEventWord_)) return;
    useEventWord_ = use;
    constexpr std::uint32_t EventWordOption = 4;
    if (TSioBaseDispatcher* d = OpenDispatcher()) {
        if (use)
            d->SetOptionFlags(EventWordOption);
        else
            d->ClearOptionFlags(EventWordOption);
    }
}

void TSioCustomComPort::SetRS485Mode(bool on) {
    if (SkipUnchanged(on == rs485_)) return;
    rs485_ = on;
    if (TSioBaseDispatcher* d = OpenDispatcher()) d->SetRs485Mode(on);
    if (on) {
        // Removes the RTS handshake and the CTS requirement from the stored options, then drops
        // RTS through SetRTS.
        hwFlow_ &= static_cast<THWFlowOptionSet>(~(hwfUseRTS | hwfRequireCTS));
        SetRTS(false);
    }
}

void TSioCustomComPort::SetTriggerLength(std::uint16_t length) {
    if (SkipUnchanged(length == triggerLength_)) return;
    triggerLength_ = length;
    // A new trigger length goes to the dispatcher as its avail threshold.
    if (TSioBaseDispatcher* d = OpenDispatcher()) d->SetAvailThreshold(length);
}

void TSioCustomComPort::SetThreadBoost(int boost) {
    if (SkipUnchanged(boost == threadBoost_)) return;
    threadBoost_ = boost;
    if (TSioBaseDispatcher* d = OpenDispatcher()) d->SetPriorityBoost(boost);
}

void TSioCustomComPort::SetTraceName(std::string name) {
    // Names over 255 characters keep their first 255.
    if (name.size() > 255) name.resize(255);
    traceName_ = std::move(name);
}

void TSioCustomComPort::SetLogName(std::string name) {
    if (name.size() > 255) name.resize(255);
    logName_ = std::move(name);
}
