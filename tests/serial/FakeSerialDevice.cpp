/*
 * Plays the device layer beneath the real dispatcher. The test feeds it through Arrive and
 * RaiseEvent, and the dispatcher reads that back through the Device overrides, all under lock_
 * with changed_ waking waiters. Input is kept in one string with a read offset rather than erased
 * as it is read. Events wait in a queue that DeviceWaitEvent consumes. Written bytes go only into
 * the base class's output ring; RunOutThread, which runs when withThreads_ is set, moves them into
 * sent_, which Sent reports.
 */
#include "FakeSerialDevice.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "serial/errors/SioErrorCodes.h"

using namespace std::chrono_literals;

TFakeSerialDevice::TFakeSerialDevice(TSioClock* clock, bool withThreads)
    : TSioBaseDispatcher(nullptr, clock), withThreads_(withThreads) {
    // The device starts at 115200 baud, so a test that reads 9600 after OpenDefault sees what the
    // open wrote rather than the starting value.
    deviceDcb_.BaudRate = 115200;
}

TFakeSerialDevice::~TFakeSerialDevice() {
    // Shutdown is called while lock_, changed_ and the buffers still exist; by the time the base
    // destructor runs, this class's members are already destroyed.
    Shutdown();
}

std::int32_t TFakeSerialDevice::OpenDefault(std::uint16_t inSize, std::uint16_t outSize) {
    // The line tests rely on these values: 9600 baud, no parity, 8 data bits, 1 stop bit, with DTR
    // and RTS driven.
    return OpenPort("COM1", 9600, sio::NoParity, 8, 1, inSize, outSize,
                    sio::LineOptDtr | sio::LineOptRts);
}

void TFakeSerialDevice::Arrive(const std::string& bytes) {
    {
        std::lock_guard guard(lock_);
        // Once every byte has been read, the string is emptied rather than left to grow; unread
        // bytes stay ahead of the new ones. For example, 5 arrived and 5 read gives an empty
        // string with offset 0.
        if (driverRead_ == driverIn_.size()) {  // all read: start the buffer afresh
            driverIn_.clear();
            driverRead_ = 0;
        }
        driverIn_ += bytes;
        // Each call queues exactly one EvRxChar event, even for an empty string.
        events_.push_back(sio::EvRxChar);
    }
    changed_.notify_all();
}

void TFakeSerialDevice::RaiseEvent(std::uint32_t mask) {
    {
        std::lock_guard guard(lock_);
        events_.push_back(mask);
    }
    // Without threads no com thread takes events from the queue, so the mask is handed to the
    // dispatcher directly; the event still stays queued.
    if (!withThreads_) SetLastEventMask(mask);
    changed_.notify_all();
}

std::size_t TFakeSerialDevice::DriverInputCount() {
    std::lock_guard guard(lock_);
    return driverIn_.size() - driverRead_;
}

std::string TFakeSerialDevice::Sent() {
    std::lock_guard guard(lock_);
    return sent_;
}

std::vector<std::int32_t> TFakeSerialDevice::Escapes() {
    std::lock_guard guard(lock_);
    return escapes_;
}

TSioDcb TFakeSerialDevice::DeviceBlock() {
    std::lock_guard guard(lock_);
    return deviceDcb_;
}

std::int32_t TFakeSerialDevice::DeviceEscape(std::int32_t function) {
    std::lock_guard guard(lock_);
    escapes_.push_back(function);
    return escapeResult;
}

std::int32_t TFakeSerialDevice::DevicePurge(std::int32_t queue) {
    if (queue == sio::PurgeInput) {
        std::lock_guard guard(lock_);
        driverIn_.clear();
        driverRead_ = 0;
    } else {
        ClearOutputRing();
    }
    return 0;
}

std::uint32_t TFakeSerialDevice::DeviceStatus(TSioDeviceStatus& status) {
    {
        std::lock_guard guard(lock_);
        status.InQueue = static_cast<std::uint32_t>(driverIn_.size() - driverRead_);
    }
    status.OutQueue = OutputRingCount();
    // Line errors are reported once: the exchange clears them, so a second status call returns 0
    // unless SetLineErrors is called again.
    return lineErrors_.exchange(0);
}

std::int32_t TFakeSerialDevice::DeviceGetState(TSioDcb& dcb) {
    std::lock_guard guard(lock_);
    dcb = deviceDcb_;
    return 0;
}

std::int32_t TFakeSerialDevice::DeviceRead(std::uint8_t* buffer, std::uint32_t size) {
    std::lock_guard guard(lock_);
    // At most size bytes are copied, and the offset moves past them. With 10 unread and size 4, 4
    // are returned and 6 remain; with none unread, the result is 0.
    const auto n = std::min<std::size_t>(size, driverIn_.size() - driverRead_);
    std::memcpy(buffer, driverIn_.data() + driverRead_, n);
    driverRead_ += n;
    return static_cast<std::int32_t>(n);
}

std::int32_t TFakeSerialDevice::DeviceSetState(const TSioDcb& dcb) {
    std::lock_guard guard(lock_);
    deviceDcb_ = dcb;
    ++setStateCalls;
    return 0;
}

std::int32_t TFakeSerialDevice::DeviceWrite(const std::uint8_t* data, std::uint32_t size) {
    // Bytes only enter the ring here; OutputReady wakes the output thread, which is the only place
    // sent_ grows.
    const auto queued = static_cast<std::int32_t>(QueueOutput(data, size));
    OutputReady().Set();
    return queued;
}

bool TFakeSerialDevice::DeviceWaitEvent(std::uint32_t& eventMask) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return !events_.empty() || wake_; });
    // Queued events win over a wake: wake_ is cleared, and false returned, only once the queue is
    // empty.
    if (wake_ && events_.empty()) {
        wake_ = false;
        return false;
    }
    eventMask = events_.front();
    events_.pop_front();
    return true;
}

void TFakeSerialDevice::WakeDeviceWait() {
    {
        std::lock_guard guard(lock_);
        wake_ = true;
    }
    changed_.notify_all();
}

void TFakeSerialDevice::StartThreads() {
    if (withThreads_) TSioBaseDispatcher::StartThreads();
}

void TFakeSerialDevice::RunComThread() {
    // Acknowledge is set once on entry and again on leaving.
    Acknowledge().Set();
    while (!Killed()) {
        std::uint32_t mask = 0;
        if (!DeviceWaitEvent(mask) || Killed()) break;
        SetLastEventMask(mask);
        CommEventReady().Set();
        // The thread waits for the dispatcher to finish with the mask in 100 ms slices, so Killed
        // is seen within one slice.
        while (!CommEventDone().WaitFor(100ms) && !Killed()) {
        }
    }
    Acknowledge().Set();
}

void TFakeSerialDevice::RunOutThread() {
    Acknowledge().Set();
    if (throwInOutputThread) throw std::runtime_error("output thread failed");
    while (!Killed() && !ClosePending()) {
        // Polls for an abort without waiting, acknowledges each one and sends nothing on that
        // pass.
        if (OutputAbort().WaitFor(0ms)) {
            Acknowledge().Set();
            continue;
        }
        // The thread wakes at least every 20 ms and goes on to send if it was signalled or the
        // ring holds bytes.
        if (!OutputReady().WaitFor(20ms) && OutputRingEmpty()) continue;
        if (holdOutput) continue;
        // Each stretch is appended to sent_ before AdvanceOutput frees it in the ring, and
        // stretches are taken until none is left.
        for (auto stretch = TakeOutputStretch(); !stretch.empty(); stretch = TakeOutputStretch()) {
            {
                std::lock_guard guard(lock_);
                sent_.append(stretch.begin(), stretch.end());
            }
            AdvanceOutput(static_cast<std::uint32_t>(stretch.size()));
        }
    }
}
