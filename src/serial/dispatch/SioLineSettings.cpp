/*
 * Reads, changes and writes back the device control block under stateLock_, refreshing dcb_ from
 * the device and normalising its fixed flags before each change. SetLineSettings waits for output
 * to drain before changing speed or framing. The flow-control setters edit flag bits and limits.
 * ApplyDeviceState writes the block, then drives DTR and RTS by hand unless handshaking or RS-485
 * mode owns them.
 */
#include <algorithm>

#include "serial/dispatch/SioBaseDispatcher.h"
#include "serial/errors/SioErrorCodes.h"

namespace {
// These sentinels mean keep the current value, and a baud of 0 does the same.
constexpr std::uint8_t KeepParity = 5;
constexpr std::uint8_t KeepDataBits = 9;
constexpr std::uint8_t KeepStopBits = 3;
// 5000 polls of 2 ms allow at most about 10 s of waiting for OutputPending to reach zero.
constexpr std::uint32_t DrainPolls = 5000;
constexpr std::uint32_t DrainPollMs = 2;
// The standard XON (DC1) and XOFF (DC3) characters.
constexpr char XonDefault = 0x11;
constexpr char XoffDefault = 0x13;
}  // namespace

void TSioBaseDispatcher::NormaliseLineFlags() {
    // Each block is forced to binary mode with transmission continuing while XOFF-held, and
    // without parity checking, DSR sensitivity or null stripping.
    dcb_.Flags |= sio::dcbBinary | sio::dcbTxContinueOnXoff;
    dcb_.Flags &= ~(sio::dcbParity | sio::dcbDsrSensitivity | sio::dcbNull);
}

std::int32_t TSioBaseDispatcher::SetLineSettings(std::uint32_t baud, std::uint8_t parity,
                                                 std::uint8_t dataBits, std::uint8_t stopBits) {
    std::uint8_t stopCode = 0;
    {
        std::lock_guard guard(stateLock_);
        DeviceGetState(dcb_);
        NormaliseLineFlags();
        if (baud == 0) baud = dcb_.BaudRate;
        if (parity == KeepParity) parity = dcb_.Parity;
        if (dataBits == KeepDataBits) dataBits = dcb_.ByteSize;
        // Stop bits of 0 or 1 mean one and 2 or more mean two, while 3 keeps the device's current
        // code.
        if (stopBits == KeepStopBits)
            stopCode = dcb_.StopBits;
        else
            stopCode =
                std::clamp<std::uint8_t>(stopBits, 1, 2) == 1 ? sio::OneStopBit : sio::TwoStopBits;
        // Five data bits always get one and a half stop bits, whatever was asked.
        if (dataBits == 5) stopCode = sio::One5StopBits;
        // When nothing would change, this returns without waiting for output to drain.
        if (baud == dcb_.BaudRate && parity == dcb_.Parity && dataBits == dcb_.ByteSize &&
            stopCode == dcb_.StopBits)
            return sio::ecOK;
    }
    // The line must not change under characters still on their way out.
    WaitOutputDrained();
    // The lock was released during the drain, so the block is read again in case another thread
    // changed it.
    std::lock_guard guard(stateLock_);
    DeviceGetState(dcb_);
    NormaliseLineFlags();
    dcb_.BaudRate = baud;
    dcb_.Parity = parity;
    dcb_.ByteSize = dataBits;
    dcb_.StopBits = stopCode;
    return ApplyDeviceState();
}

TSioLineSettings TSioBaseDispatcher::GetLineSettings() {
    std::lock_guard guard(stateLock_);
    DeviceGetState(dcb_);
    // Any stop code other than one, including one and a half, reads back as 2.
    return {sio::BaudFromDcbValue(dcb_.BaudRate), dcb_.Parity, dcb_.ByteSize,
            static_cast<std::uint8_t>(dcb_.StopBits != sio::OneStopBit ? 2 : 1)};
}

void TSioBaseDispatcher::WaitOutputDrained() {
    for (std::uint32_t i = 0; i < DrainPolls && OutputPending() > 0; ++i)
        clock_->SleepMs(DrainPollMs);
    TSioDcb dcb;
    {
        std::lock_guard guard(stateLock_);
        DeviceGetState(dcb_);
        dcb = dcb_;
    }
    // The driver may still hold characters of its own: wait the time of 18 more.
    const std::uint32_t baud = sio::BaudFromDcbValue(dcb.BaudRate);
    // A zero from BaudFromDcbValue skips the extra wait.
    if (baud == 0) return;
    // Counts the start bit and one stop bit plus the data bits, with one more for parity and one
    // more for longer stop codes: 8 data bits, no parity and one stop bit give 10.
    const std::uint32_t bits = dcb.ByteSize + 2u + (dcb.Parity != sio::NoParity ? 1u : 0u) +
                               (dcb.StopBits != sio::OneStopBit ? 1u : 0u);
    // The truncated time per bit in 100 ns units, times the bits, times 18: at 9600 baud, 1041 ×
    // 10 × 18 = 187380, which rounds up to 19 ms.
    std::uint64_t time100ns = std::uint64_t{10'000'000u / baud} * bits * 18u;
    // Waits under 1 ms are doubled: at 921600 baud, 10 × 10 × 18 = 1800 becomes 3600, which still
    // rounds up to 1 ms.
    if (time100ns < 10'000) time100ns *= 2;
    clock_->SleepMs(static_cast<std::uint32_t>((time100ns + 9'999) / 10'000));
}

std::int32_t TSioBaseDispatcher::ApplyDeviceState() {
    // For a manually driven line, the control bits are set to match the stored state, so writing
    // the block does not change that line.
    if (!dtrAuto_) {
        dcb_.Flags &= ~sio::dcbDtrControlMask;
        if (dtrState_) dcb_.Flags |= sio::dcbDtrControlEnable;
    }
    if (!rtsAuto_) {
        dcb_.Flags &= ~sio::dcbRtsControlMask;
        if (rtsState_) dcb_.Flags |= sio::dcbRtsControlEnable;
    }
    const std::int32_t result = DeviceSetState(dcb_);
    // Recorded whatever DeviceSetState returned.
    lastBaud_ = dcb_.BaudRate;
    DriveDtr(dtrState_);
    // In RS-485 mode the driver toggles RTS, so it is not driven here.
    if (!rs485_) DriveRts(rtsState_);
    return result;
}

std::int32_t TSioBaseDispatcher::DriveDtr(bool on) {
    std::lock_guard guard(stateLock_);
    // Returns 1 without touching the line while handshaking owns it.
    if (dtrAuto_) return 1;  // the driver owns the line for handshaking
    const std::int32_t result = DeviceEscape(on ? sio::EscSetDtr : sio::EscClrDtr);
    // The stored state follows the request even when the escape fails, and a negative result
    // becomes ecBadArgument.
    dtrState_ = on;
    return result < 0 ? sio::ecBadArgument : result;
}

std::int32_t TSioBaseDispatcher::DriveRts(bool on) {
    std::lock_guard guard(stateLock_);
    if (rtsAuto_) return 1;
    const std::int32_t result = DeviceEscape(on ? sio::EscSetRts : sio::EscClrRts);
    rtsState_ = on;
    return result < 0 ? sio::ecBadArgument : result;
}

std::int32_t TSioBaseDispatcher::SetHardwareFlow(std::uint16_t full, std::uint16_t resume,
                                                 std::uint32_t options) {
    std::lock_guard guard(stateLock_);
    // full is a fill level within the input size inSize_ and must not be below resume.
    if (full < resume || full > inSize_) return sio::ecBadArgument;
    DeviceGetState(dcb_);
    dcb_.Flags &= ~(sio::dcbOutxCtsFlow | sio::dcbOutxDsrFlow | sio::dcbDtrControlMask |
                    sio::dcbRtsControlMask);
    // Option bits: 1 selects DTR handshake, 2 RTS handshake, 4 DSR output flow and 8 CTS output
    // flow.
    dtrAuto_ = (options & 1) != 0;
    if (dtrAuto_)
        dcb_.Flags |= sio::dcbDtrControlHandshake;
    else if (dtrState_)
        dcb_.Flags |= sio::dcbDtrControlEnable;
    rtsAuto_ = (options & 2) != 0;
    if (rtsAuto_)
        dcb_.Flags |= sio::dcbRtsControlHandshake;
    else if (rtsState_)
        dcb_.Flags |= sio::dcbRtsControlEnable;
    if (rs485_) {
        // The driver turns the transmitter on and off around each block.
        dcb_.Flags = (dcb_.Flags & ~sio::dcbRtsControlMask) | sio::dcbRtsControlToggle;
        // Marked automatic so that DriveRts leaves the line alone.
        rtsAuto_ = true;
    }
    // The driver's limit counts free space, so inSize_ 4096 with full 3072 gives XoffLim 1024.
    dcb_.XoffLim = static_cast<std::uint16_t>(inSize_ - full);
    dcb_.XonLim = resume;
    if (options & 4) dcb_.Flags |= sio::dcbOutxDsrFlow;
    if (options & 8) dcb_.Flags |= sio::dcbOutxCtsFlow;
    return ApplyDeviceState();
}

std::int32_t TSioBaseDispatcher::SetSoftwareFlow(std::uint16_t full, std::uint16_t resume,
                                                 std::uint32_t options) {
    std::lock_guard guard(stateLock_);
    if (full < resume || full > inSize_) return sio::ecBadArgument;
    DeviceGetState(dcb_);
    // Bit 2 enables input XON/XOFF with the limits and bit 1 enables output; flags are only added
    // here, and ClearSoftwareFlow removes them.
    if (options & 2) {
        dcb_.Flags |= sio::dcbInX;
        dcb_.XoffLim = static_cast<std::uint16_t>(inSize_ - full);
        dcb_.XonLim = resume;
    }
    if (options & 1) dcb_.Flags |= sio::dcbOutX;
    // Either bit resets the flow characters to the defaults, replacing any set by SetFlowChars.
    if (options & 3) {
        dcb_.XonChar = XonDefault;
        dcb_.XoffChar = XoffDefault;
    }
    return ApplyDeviceState();
}

std::int32_t TSioBaseDispatcher::ClearSoftwareFlow() {
    std::lock_guard guard(stateLock_);
    DeviceGetState(dcb_);
    dcb_.Flags &= ~(sio::dcbInX | sio::dcbOutX);
    return ApplyDeviceState();
}

std::int32_t TSioBaseDispatcher::SetFlowChars(char xon, char xoff) {
    std::lock_guard guard(stateLock_);
    DeviceGetState(dcb_);
    dcb_.XonChar = xon;
    dcb_.XoffChar = xoff;
    return ApplyDeviceState();
}

void TSioBaseDispatcher::SetRs485Mode(bool on) {
    std::lock_guard guard(stateLock_);
    rs485_ = on;
    // The output worker's priority is one step higher in RS-485 mode.
    SetWorkerPriority(TSioWorker::Out, boost_ + (on ? 4 : 3));
}

bool TSioBaseDispatcher::Rs485Mode() const {
    std::lock_guard guard(stateLock_);
    return rs485_;
}

TSioDcb TSioBaseDispatcher::ControlBlock() const {
    std::lock_guard guard(stateLock_);
    return dcb_;
}
