/*
 * Hands out and tracks the dispatcher's trigger handles and its handler lists, all under
 * stateLock_. Timer, data and status triggers live in separate lists but share one handle space of
 * multiples of 8. A status trigger keeps its kind in the low three bits, and comparisons across
 * lists mask those bits off. Creating or arming a trigger that may already be due wakes the
 * dispatcher. Handlers removed during a delivery are only marked and are erased later by
 * FreeRemovedHandlers, while SaveTriggers and RestoreTriggers copy the whole trigger set out and
 * back.
 */
#include <algorithm>
#include <cstring>

#include "serial/dispatch/SioBaseDispatcher.h"
#include "serial/errors/SioErrorCodes.h"
#include "serial/trace/SioLogRecords.h"

namespace {
// While nextHandle_ is below this, each new handle is simply nextHandle_ × 8, giving 8, 16 and so
// on up to 32760 for counters 1 to 4095.
constexpr std::int32_t HandleCounterUses = 4096;  // counter × 8 for the first 4095 handles
// Once the counter has run out, handles come from scanning multiples of 8, from 8 up to this
// value, for one that no list uses.
constexpr std::int32_t HighestReusedHandle = 4096;
// The low three bits of a handle hold a status trigger's kind and are zero for timer and data
// triggers.
constexpr std::int32_t KindBits = 7;

// Matches the full handle exactly, so a status trigger is found only when its kind bits are
// included.
template <typename List>
auto FindHandle(List& list, std::int32_t handle) {
    return std::find_if(list.begin(), list.end(),
                        [handle](const auto& t) { return t.Handle == handle; });
}
}  // namespace

// --- Handles ---------------------------------------------------------------------------------

bool TSioBaseDispatcher::HandleInUse(std::int32_t handle) const {
    // Compares with the kind bits cleared, so a status handle 8 | kind counts as a use of 8.
    auto same = [handle](const auto& t) { return (t.Handle & ~KindBits) == handle; };
    return std::any_of(timers_.begin(), timers_.end(), same) ||
           std::any_of(dataTriggers_.begin(), dataTriggers_.end(), same) ||
           std::any_of(statusTriggers_.begin(), statusTriggers_.end(), same);
}

std::int32_t TSioBaseDispatcher::NextTriggerHandle() {
    // nextHandle_ starts at 1, so this path never yields 0, which stays free to mean that none is
    // left; for example, counter 3 gives 24 and moves the counter to 4.
    if (nextHandle_ < HandleCounterUses) return 8 * nextHandle_++;
    // Reuse scan: it returns the first multiple of 8 up to 4096 that HandleInUse reports free, and
    // each shown caller holds stateLock_ across the scan and the insertion.
    for (std::int32_t handle = 8; handle <= HighestReusedHandle; handle += 8)
        if (!HandleInUse(handle)) return handle;
    return 0;  // none left
}

// --- Creating, finding and dropping ----------------------------------------------------------

void TSioBaseDispatcher::SetAvailThreshold(std::int32_t count) {
    std::lock_guard guard(stateLock_);
    // A negative count is stored as 0.
    threshold_ = std::max(count, 0);
    Log(sio::lgTriggerDataChange, sio::lgAvailTrigger, static_cast<std::uint32_t>(threshold_));
    WakeUnlessDispatching();  // bytes already waiting may now be enough
}

std::int32_t TSioBaseDispatcher::AvailThreshold() const {
    std::lock_guard guard(stateLock_);
    return threshold_;
}

std::int32_t TSioBaseDispatcher::NewTimerTrigger() {
    std::lock_guard guard(stateLock_);
    const std::int32_t handle = NextTriggerHandle();
    // Nothing is added to any list when no handle is left.
    if (handle == 0) return sio::ecNoMoreTriggers;
    timers_.push_back({handle, {}, 0, false});
    Log(sio::lgTriggerAlloc, sio::lgTimerTrigger, static_cast<std::uint32_t>(handle));
    return handle;
}

std::int32_t TSioBaseDispatcher::NewStatusTrigger(std::int32_t kind) {
    // Only kinds 0 to 5 are accepted, so the kind always fits in the three low bits beside a
    // multiple of 8.
    if (kind < 0 || kind >= 6) return sio::ecBadArgument;
    std::lock_guard guard(stateLock_);
    // The kind is ORed into the low bits: counter 3 with kind 2 gives 24 | 2 = 26.
    const std::int32_t handle = NextTriggerHandle() | kind;
    // A failed allocation yields 0 | kind, which is below 8 for every accepted kind, so this test
    // catches it.
    if (handle < 8) return sio::ecNoMoreTriggers;
    statusTriggers_.push_back({handle, kind, 0, false, false});
    const auto kindByte = static_cast<std::uint8_t>(kind);
    Log(sio::lgTriggerAlloc, sio::lgStatusTrigger, static_cast<std::uint32_t>(handle), &kindByte,
        1);
    return handle;
}

std::int32_t TSioBaseDispatcher::NewDataTrigger(const std::string& text, bool ignoreCase) {
    // Empty text is refused before the lock is taken, and the length limit comes from the matcher.
    if (text.empty()) return sio::ecBadArgument;
    if (text.size() > TSioDataMatcher::MaxLength) return sio::ecTriggerTooLong;
    std::lock_guard guard(stateLock_);
    const std::int32_t handle = NextTriggerHandle();
    if (handle == 0) return sio::ecNoMoreTriggers;
    dataTriggers_.push_back({handle, TSioDataMatcher(text, ignoreCase), false});
    return handle;
}

std::int32_t TSioBaseDispatcher::FindTrigger(std::int32_t handle, bool remove) {
    // 0 is never a valid handle, and the avail pseudo-handle has no list entry; DropTrigger deals
    // with it before calling here.
    if (handle == 0 || handle == sio::AvailTriggerHandle) return sio::ecBadTriggerHandle;
    const auto other = static_cast<std::uint32_t>(handle);
    // Timers and status triggers need the exact handle, whereas data triggers are looked up with
    // the kind bits cleared.
    if (auto t = FindHandle(timers_, handle); t != timers_.end()) {
        if (remove) {
            timers_.erase(t);
            Log(sio::lgTriggerDispose, sio::lgTimer, other);
        }
        return sio::ecOK;
    }
    if (auto s = FindHandle(statusTriggers_, handle); s != statusTriggers_.end()) {
        if (remove) {
            // The kind is copied before erase because s no longer points at a valid element
            // afterwards.
            const auto kindByte = static_cast<std::uint8_t>(s->Kind);
            statusTriggers_.erase(s);
            Log(sio::lgTriggerDispose, sio::lgStatusTrigger, other, &kindByte, 1);
        }
        return sio::ecOK;
    }
    auto d = FindHandle(dataTriggers_, handle & ~KindBits);
    if (d == dataTriggers_.end()) return sio::ecBadTriggerHandle;
    if (remove) {
        // Logged before erase for the same reason: d is invalid once the element is gone.
        Log(sio::lgTriggerDispose, sio::lgData, static_cast<std::uint32_t>(d->Handle));
        dataTriggers_.erase(d);
    }
    return sio::ecOK;
}

std::int32_t TSioBaseDispatcher::DropTrigger(std::int32_t handle) {
    std::lock_guard guard(stateLock_);
    // Dropping the avail trigger only switches the threshold off.
    if (handle == sio::AvailTriggerHandle) {
        threshold_ = 0;
        return sio::ecOK;
    }
    return FindTrigger(handle, true);
}

std::int32_t TSioBaseDispatcher::ArmTimerTrigger(std::int32_t handle, std::uint32_t ticks,
                                                 bool activate) {
    std::lock_guard guard(stateLock_);
    auto t = FindHandle(timers_, handle);
    if (t == timers_.end()) return sio::ecBadTriggerHandle;
    if (activate) {
        // Zero ticks keeps the previous duration, so a timer can restart with its last period; the
        // log still records the ticks as passed, in host byte order.
        if (ticks != 0) t->Duration = ticks;
        t->Timer.Start(clock_->NowMs(), t->Duration);
        WakeUnlessDispatching();  // it may be due before the dispatcher thread would wake
        std::uint8_t data[4];
        std::memcpy(data, &ticks, sizeof data);
        Log(sio::lgTriggerDataChange, sio::lgTimerTrigger, static_cast<std::uint32_t>(handle), data,
            4);
    } else {
        Log(sio::lgTriggerDataChange, sio::lgTimerTrigger, static_cast<std::uint32_t>(handle));
    }
    // Deactivating only clears the flag and leaves the timer and its duration in place.
    t->Active = activate;
    return sio::ecOK;
}

std::int32_t TSioBaseDispatcher::ArmStatusTrigger(std::int32_t handle, std::uint16_t value,
                                                  bool activate) {
    std::lock_guard guard(stateLock_);
    auto s = FindHandle(statusTriggers_, handle);
    if (s == statusTriggers_.end()) return sio::ecBadTriggerHandle;
    if (activate) {
        // Value is rebuilt only on activation, so deactivating keeps the last armed value.
        switch (s->Kind) {
            case sio::StatusModem: {
                const auto mask = static_cast<std::uint8_t>(value);
                // The high byte holds the lines to watch and the low byte their current state
                // among those lines: mask 0x30 with modemStatus_ 0x10 gives 0x3010.
                s->Value = static_cast<std::uint16_t>((mask << 8) | (mask & modemStatus_));
                break;
            }
            // The five option bits move up by one, so value 0x05 becomes 0x0A.
            case sio::StatusLine:
                // Option bits 1, 2, 4, 8 name overrun, parity, framing and break, 0x10 a
                // vanished device.
                s->Value = static_cast<std::uint16_t>((value & 0x1F) << 1);
                break;
            case sio::StatusOutFree:
            case sio::StatusOutUsed:
                // Output counts are stored as given.
                s->Value = value;
                break;
            default:
                break;
        }
    }
    // Logged before Armed is updated, so the record shows the previous Armed and Fired flags
    // alongside the new value.
    const std::uint8_t data[4] = {
        static_cast<std::uint8_t>(s->Value), static_cast<std::uint8_t>(s->Value >> 8),
        static_cast<std::uint8_t>(s->Armed), static_cast<std::uint8_t>(s->Fired)};
    Log(sio::lgTriggerDataChange, sio::lgStatusTrigger, static_cast<std::uint32_t>(handle), data,
        4);
    s->Armed = activate;
    if (activate) WakeUnlessDispatching();  // its condition may hold already
    return sio::ecOK;
}

std::int32_t TSioBaseDispatcher::StatusTriggerKind(std::int32_t handle) {
    std::lock_guard guard(stateLock_);
    auto s = FindHandle(statusTriggers_, handle);
    // Returns either the kind or the error code through the same int.
    return s == statusTriggers_.end() ? sio::ecBadTriggerHandle : s->Kind;
}

void TSioBaseDispatcher::SaveTriggers(TriggerSnapshot& snapshot) {
    std::lock_guard guard(stateLock_);
    snapshot.Threshold = threshold_;
    // Whole copies of the lists, including partial match state, which RestoreTriggers resets on
    // the way back.
    snapshot.Timers = timers_;
    snapshot.Data = dataTriggers_;
    snapshot.Status = statusTriggers_;
}

void TSioBaseDispatcher::RestoreTriggers(const TriggerSnapshot& snapshot) {
    std::lock_guard guard(stateLock_);
    threshold_ = snapshot.Threshold;
    timers_ = snapshot.Timers;
    dataTriggers_ = snapshot.Data;
    statusTriggers_ = snapshot.Status;
    // New handles must not collide with the restored ones.
    std::int32_t highest = 0;
    // Finds the highest handle, with kind bits cleared, across all three lists.
    for (const auto& t : timers_) highest = std::max(highest, t.Handle & ~KindBits);
    for (const auto& t : dataTriggers_) highest = std::max(highest, t.Handle & ~KindBits);
    for (const auto& t : statusTriggers_) highest = std::max(highest, t.Handle & ~KindBits);
    // For example, a highest handle of 40 gives counter 6, so the next new handle is 48; the
    // counter never moves back.
    nextHandle_ = std::max(nextHandle_, highest / 8 + 1);
    // The input the saved partial matches came from was discarded when the port closed.
    ResetDataMatches();
    // Restored triggers may already be due.
    WakeUnlessDispatching();
}

void TSioBaseDispatcher::ResetDataMatches() {
    std::lock_guard guard(stateLock_);
    for (auto& trigger : dataTriggers_) {
        trigger.Matcher.Reset();
        trigger.Matched = false;
    }
}

void TSioBaseDispatcher::ClearTriggers() {
    std::lock_guard guard(stateLock_);
    timers_.clear();
    dataTriggers_.clear();
    statusTriggers_.clear();
    threshold_ = 0;
    // Reset to 1 rather than 0, so the first handle after clearing is 8.
    nextHandle_ = 1;
}

// --- Handlers ----------------------------------------------------------------------------------

void TSioBaseDispatcher::AttachWindow(TSioNotifier* window) {
    std::lock_guard guard(stateLock_);
    // Attaching sets needService_ directly, whereas RecomputeHandlerNeed counts windows only when
    // more than one is attached.
    windows_.push_back({window});
    needService_ = true;
    Log(sio::lgHandlerAlloc, sio::lgWindow,
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window)));
}

template <typename List, typename Match>
bool TSioBaseDispatcher::RemoveHandler(List& list, Match match) {
    auto h = std::find_if(list.begin(), list.end(),
                          [&](const auto& r) { return !r.Removed && match(r); });
    if (h == list.end()) return false;
    // During a delivery the record is only marked; it is freed when the delivery ends.
    if (dispatchInProgress_) {
        h->Removed = true;
        handlersRemoved_ = true;
    } else {
        list.erase(h);
        RecomputeHandlerNeed(0);
    }
    return true;
}

void TSioBaseDispatcher::DetachWindow(TSioNotifier* window) {
    std::lock_guard guard(stateLock_);
    // A window that is not in the list is not logged, but the service need is still recomputed.
    if (RemoveHandler(windows_, [window](const TWindowHandler& h) { return h.Window == window; }))
        Log(sio::lgHandlerDispose, sio::lgWindow,
            static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window)));
    else
        RecomputeHandlerNeed(0);
}

void TSioBaseDispatcher::AddProcHandler(TSioTriggerProc procedure) {
    std::lock_guard guard(stateLock_);
    procs_.push_back({procedure});
    RecomputeHandlerNeed(0);
}

void TSioBaseDispatcher::RemoveProcHandler(TSioTriggerProc procedure) {
    std::lock_guard guard(stateLock_);
    RemoveHandler(procs_, [procedure](const TProcHandler& h) { return h.Procedure == procedure; });
}

void TSioBaseDispatcher::AddEventHandler(const TSioTriggerMethod& method,
                                         TSioNotifier* synchronizeWith) {
    std::lock_guard guard(stateLock_);
    events_.push_back({method, synchronizeWith});
    RecomputeHandlerNeed(0);
}

void TSioBaseDispatcher::RemoveEventHandler(const TSioTriggerMethod& method) {
    std::lock_guard guard(stateLock_);
    RemoveHandler(events_, [&method](const TEventHandler& h) { return h.Method == method; });
}

void TSioBaseDispatcher::FreeRemovedHandlers() {
    std::lock_guard guard(stateLock_);
    // Erases only the records marked during a delivery and keeps the others in order.
    std::erase_if(windows_, [](const TWindowHandler& h) { return h.Removed; });
    std::erase_if(procs_, [](const TProcHandler& h) { return h.Removed; });
    std::erase_if(events_, [](const TEventHandler& h) { return h.Removed; });
    RecomputeHandlerNeed(0);
}

void TSioBaseDispatcher::RecomputeHandlerNeed(int mode) {
    std::lock_guard guard(stateLock_);
    // A single window does not count as another handler; only a second window, a procedure or an
    // event handler does.
    const bool others = windows_.size() > 1 || !procs_.empty() || !events_.empty();
    switch (mode) {
        // Mode 0 recomputes from the lists, 1 records that a port handler was installed and 2 that
        // it was removed; any other value changes nothing.
        case 0:
            needService_ = others || portHandlerInstalled_;
            break;
        case 1:
            portHandlerInstalled_ = true;
            needService_ = true;
            break;
        case 2:
            portHandlerInstalled_ = false;
            needService_ = others;
            break;
        default:
            break;
    }
}
