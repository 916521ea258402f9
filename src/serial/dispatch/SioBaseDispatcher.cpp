/*
 * Holds the platform-independent part of a serial port dispatcher: OpenPort resets events and
 * counters, opens the device through the Device* calls, allocates the input and output rings and
 * starts the worker threads; ClosePort and Shutdown undo that in order. Modem-line state and
 * line-error bits live under stateLock_ and are consumed by the Take* and *State calls, while the
 * device-lost code and the event mask are atomics that workers set without a lock. Each dispatcher
 * joins the registry on construction and leaves it on destruction.
 */
#include "serial/dispatch/SioBaseDispatcher.h"

#include "serial/dispatch/SioDispatcherRegistry.h"
#include "serial/errors/SioErrorCodes.h"

TSioBaseDispatcher::TSioBaseDispatcher(TSioCustomComPort* owner, TSioClock* clock)
    : owner_(owner), clock_(clock ? clock : &SystemClock()) {
    handle_ = DispatcherRegistry().Add(this);
}

TSioBaseDispatcher::~TSioBaseDispatcher() {
    // A platform class has already shut the port down; nothing here may reach the device.
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
    DispatcherRegistry().Remove(handle_);
}

void TSioBaseDispatcher::Shutdown() {
    // Later calls return at once, so Shutdown may run more than once.
    if (shutDown_) return;
    shutDown_ = true;
    // With a close pending the device is already closed, and only the release is left.
    if (closePending_)
        ReleasePort();
    else
        ClosePort();
    WaitForThreadsToEnd();
    std::lock_guard guard(threadLock_);
    for (auto& thread : threads_)
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

void TSioBaseDispatcher::SetDeviceName(std::string name) {
    std::lock_guard guard(stateLock_);
    deviceName_ = std::move(name);
}

std::int32_t TSioBaseDispatcher::OpenPort(const std::string& device, std::uint32_t baud,
                                          std::uint8_t parity, std::uint8_t dataBits,
                                          std::uint8_t stopBits, std::uint16_t inSize,
                                          std::uint16_t outSize, std::uint32_t lineOptions) {
    // Every per-open flag and event is reset before the device is touched, so nothing from a
    // previous session carries into this one.
    ringSeen_ = false;
    deviceLost_ = 0;
    deviceLostRaised_ = false;
    deviceWaitEnded_ = false;
    dispatchInProgress_ = false;
    handlersRemoved_ = false;
    for (SyncEvent* event : {&commEventReady_, &commEventDone_, &acknowledge_, &outputReady_,
                             &writeComplete_, &outputAbort_})
        event->ResetEvent();
    eventsValid_ = true;

    // Each failure below closes what was opened so far and returns its negative code unchanged.
    auto fail = [this](std::int32_t code) {
        ClosePort();
        return code;
    };

    const std::intptr_t device_handle = DeviceOpen(device, inSize, outSize);
    // A negative handle is the error code itself.
    if (device_handle < 0) return fail(static_cast<std::int32_t>(device_handle));
    deviceHandle_ = device_handle;
    if (const std::int32_t r = DeviceSetQueues(inSize, outSize); r < 0) return fail(r);

    {
        // Locks are taken in the order inLock_, stateLock_, outLock_; ReleaseRings also takes
        // inLock_ before outLock_, so the two never wait on each other.
        std::lock_guard inGuard(inLock_);
        std::lock_guard stateGuard(stateLock_);
        inSize_ = inSize;
        outSize_ = outSize;
        input_.Allocate();
        {
            std::lock_guard outGuard(outLock_);
            output_.Allocate(outSize);
        }
        scanPosition_ = notifiedPosition_ = 0;
        readAhead_ = maxReadAhead_ = 0;
        insideReceiveDispatch_ = false;
        lineErrors_ = 0;
        closePending_ = false;
        modemStatus_ = 0;
        rs485_ = false;
        DeviceGetState(dcb_);
        dtrAuto_ = (lineOptions & sio::LineOptDtrFlow) != 0;
        if (!dtrAuto_) DriveDtr((lineOptions & sio::LineOptDtr) != 0);
        rtsAuto_ = (lineOptions & sio::LineOptRtsFlow) != 0;
        if (!rtsAuto_) DriveRts((lineOptions & sio::LineOptRts) != 0);
        ClearTriggers();
        ClearFiredFlags();
        // ReadModemStatus takes stateLock_ again while it is held here, so that lock must let one
        // thread take it twice. Mask 0xF0 keeps the four live line bits and clears the four change
        // bits, a fresh starting point.
        ReadModemStatus(0xF0);
        lastBaud_ = 115200;
    }

    if (const std::int32_t r = SetLineSettings(baud, parity, dataBits, stopBits); r < 0)
        return fail(r);

    {
        std::lock_guard guard(stateLock_);
        RefreshLineStatus();
        trace_.TraceDiscard();
        log_.LogDiscard();
        SyncStoreFlags();
        // Log timestamps count from this moment.
        logTimeBase_ = clock_->NowMs();
    }
    try {
        // A throw from StartThreads closes the port and reaches the caller; the return codes above
        // cover device errors only.
        StartThreads();
    } catch (...) {
        ClosePort();
        throw;
    }
    return sio::ecOK;
}

void TSioBaseDispatcher::ClosePort() {
    // Buffers are discarded and the workers told to stop and woken before the device closes, so
    // they are already leaving their waits when the handle goes.
    if (IsOpen()) {
        DiscardOutput();
        DiscardInput();
        if (threadsStarted_) {
            // Every worker sees the kill flag; the device-event thread is woken from its wait.
            kill_ = true;
            WakeDeviceWait();
            WakeDispatcher();
            commEventDone_.Set();
            acknowledge_.ResetEvent();
        }
        DeviceClose();
        deviceHandle_ = -1;
    }
    if (dispatchInProgress_) {
        closePending_ = true;  // the dispatcher thread releases the port when it ends
    } else {
        // With no dispatch running, the rings are freed and the threads awaited at once.
        ReleasePort();
        WaitForThreadsToEnd();
    }
}

void TSioBaseDispatcher::NoteDeviceLost(int systemError) {
    int none = 0;
    // The dispatcher thread raises it as a line error on its next pass.
    if (deviceLost_.compare_exchange_strong(none, systemError)) WakeDispatcher();
}

void TSioBaseDispatcher::ReleasePort() {
    releaseWhenDispEnds_ = false;
    // StopThreads runs only when threads were started, so a failed OpenPort merely frees the
    // rings.
    if (threadsStarted_) StopThreads();
    ReleaseRings();
}

void TSioBaseDispatcher::ReleaseRings() {
    // The same lock order as OpenPort: inLock_ before outLock_.
    std::lock_guard inGuard(inLock_);
    std::lock_guard outGuard(outLock_);
    input_.Free();
    output_.Free();
    readAhead_ = maxReadAhead_ = 0;
    insideReceiveDispatch_ = false;
}

std::int32_t TSioBaseDispatcher::SetQueueSizes(std::uint16_t inSize, std::uint16_t outSize) {
    // On a closed port ecCommNotOpen is returned without touching the device, and the sizes
    // recorded by OpenPort stay as they were.
    if (!IsOpen()) return sio::ecCommNotOpen;
    return DeviceSetQueues(inSize, outSize);
}

std::uint32_t TSioBaseDispatcher::InputSize() const {
    std::lock_guard guard(stateLock_);
    return inSize_;
}

// --- Modem lines and line errors ------------------------------------------------------------

std::uint8_t TSioBaseDispatcher::ReadModemStatus(std::uint8_t keepMask) {
    std::lock_guard guard(stateLock_);
    // The high four bits are read live from the device on each call; the low four are change bits
    // carried in modemStatus_ between calls.
    std::uint8_t status =
        static_cast<std::uint8_t>((DeviceModemLines() & 0xF0) | (modemStatus_ & 0x0F));
    // A ring noted by SetLastEventMask is reported once, as exchange clears it while reading.
    if (ringSeen_.exchange(false)) status |= sio::ModemDeltaRing;
    // keepMask picks the bits that survive for the next call: each state query clears one low bit
    // (0xFE bit 0, 0xFD bit 1, 0xF7 bit 3, 0xFB bit 2) and leaves the others pending.
    modemStatus_ = static_cast<std::uint8_t>(status & keepMask);
    return status;
}

bool TSioBaseDispatcher::CtsState() {
    return (ReadModemStatus(0xFE) & sio::ModemCts) != 0;
}
bool TSioBaseDispatcher::DsrState() {
    return (ReadModemStatus(0xFD) & sio::ModemDsr) != 0;
}
bool TSioBaseDispatcher::DcdState() {
    return (ReadModemStatus(0xF7) & sio::ModemDcd) != 0;
}
bool TSioBaseDispatcher::RingEdge() {
    return (ReadModemStatus(0xFB) & sio::ModemDeltaRing) != 0;
}

void TSioBaseDispatcher::NoteModemChange() {
    std::lock_guard guard(stateLock_);
    const std::uint8_t old = modemStatus_;
    ReadModemStatus(0xFF);
    modemStatus_ |= static_cast<std::uint8_t>(((modemStatus_ ^ old) & 0xF0) >> 4);
}

void TSioBaseDispatcher::RefreshLineStatus() {
    std::lock_guard guard(stateLock_);
    // Bits are ORed in, so errors collect until TakeLineError or TakeBreak clears them.
    lineErrors_ |= DeviceStatus(status_) & sio::LineErrorMask;
}

std::int32_t TSioBaseDispatcher::TakeLineError() {
    static constexpr struct {
        std::uint32_t flag;
        std::int32_t code;
    } order[] = {{sio::LineDeviceLost, sio::LineErrorDeviceLost},
                 {sio::LineRxOverrun, 1},
                 {sio::LineOverrun, 2},
                 {sio::LineParity, 3},
                 {sio::LineFraming, 4},
                 {sio::LineBreak, 9}};
    std::lock_guard guard(stateLock_);
    // The first table entry whose flag is set decides the code, so device loss outranks every
    // other error.
    for (const auto& entry : order) {
        if (lineErrors_ & entry.flag) {
            // The cleared mask is fixed rather than the matched flag alone, so errors within those
            // bits seen together yield a single code.
            lineErrors_ &= ~(0x0Fu | sio::LineDeviceLost);  // a break stays until TakeBreak
            return entry.code;
        }
    }
    // Zero means no error is pending.
    return 0;
}

bool TSioBaseDispatcher::TakeBreak() {
    std::lock_guard guard(stateLock_);
    const bool seen = (lineErrors_ & sio::LineBreak) != 0;
    lineErrors_ &= ~sio::LineBreak;
    return seen;
}

void TSioBaseDispatcher::SetOptionFlags(std::uint32_t flags) {
    std::lock_guard guard(stateLock_);
    // Flags are ORed in, so setting some never clears others.
    optionFlags_ |= flags;
}

void TSioBaseDispatcher::ClearOptionFlags(std::uint32_t flags) {
    std::lock_guard guard(stateLock_);
    optionFlags_ &= ~flags;
}

std::uint32_t TSioBaseDispatcher::OptionFlags() const {
    std::lock_guard guard(stateLock_);
    return optionFlags_;
}

void TSioBaseDispatcher::SetLastEventMask(std::uint32_t mask) {
    // Events the dispatcher thread has not looked at yet are kept with the new ones.
    lastEventMask_.fetch_or(mask);
    // A ring event is also latched in ringSeen_, which the next ReadModemStatus turns into
    // ModemDeltaRing.
    if (mask & (sio::EvRing | sio::EvRingTe)) ringSeen_ = true;
}
