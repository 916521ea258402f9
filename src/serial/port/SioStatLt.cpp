/*
 * Drives status lights from one com port's events. For each assigned light it makes status and
 * timer triggers on the port. It chains its own handlers in front of the port's trigger events and
 * turns each light dark again when its off-timer fires. SetComPort follows the port's open and
 * close through a user callback and its removal through free notification. SetMonitoring swaps the
 * handlers in or out and makes or drops the triggers. Monitoring that cannot start while the port
 * is closed waits in monitorPending_ until PortCallback sees the next open.
 */
#include "serial/port/SioStatLt.h"

#include <exception>

#include "serial/dispatch/SioMessages.h"
#include "serial/errors/SioErrorCodes.h"
#include "serial/errors/SioExcept.h"

namespace {

// Line-error bits a status trigger of kind 2 is armed with: overrun, parity and framing; and
// the break bit.
constexpr std::uint16_t LineErrorBits = 7;
constexpr std::uint16_t BreakBit = 8;

}  // namespace

// Lights are not owned, so the owner asks to hear when a newly set light is destroyed, and its
// Notification then calls Forget. Setting the same light again does nothing, and a null light only
// empties the slot.
void TLightSet::SetLight(TSlot slot, TSioLight* light) {
    if (lights_[slot] == light) return;
    lights_[slot] = light;
    if (light && owner_) owner_->FreeNotification(light);
}

void TLightSet::Forget(const TSioBaseComponent* component) {
    for (auto& light : lights_)
        if (light == component) light = nullptr;
}

// Goes through SetComPort, so a port given here is followed by callback and free notification just
// like one set later.
TSioCustomSLController::TSioCustomSLController(TSioCustomComPort* port) {
    SetComPort(port);
}

// Stopping monitoring first gives the port back its saved handlers. Errors are swallowed because a
// destructor must not throw. Removing the callback keeps the port from calling into this object
// afterwards.
TSioCustomSLController::~TSioCustomSLController() {
    try {
        if (monitoring_) SetMonitoring(false);
    } catch (...) {
        // Going away regardless.
    }
    if (port_) port_->DeregisterUserCallback(Callback());
    NotifyRemoval();
}

void TSioCustomSLController::SetComPort(TSioCustomComPort* port) {
    if (port == port_) return;
    if (port_) {
        port_->DeregisterUserCallback(Callback());
        RemoveFreeNotification(port_);
    }
    // Read before SetMonitoring(false) clears monitoring_. Running or pending monitoring carries
    // over: SetMonitoring(true) starts it at once on an open port or leaves it pending on a closed
    // one.
    const bool wanted = monitoring_ || monitorPending_;
    if (port_) SetMonitoring(false);
    monitorPending_ = false;
    staleTriggers_.clear();  // they belong to the old port's snapshot
    port_ = port;
    if (!port_) return;
    // Followed before monitoring starts: should the lights fail to start, the controller still
    // hears when this port opens, closes or goes away.
    port_->RegisterUserCallback(Callback());
    FreeNotification(port_);
    if (wanted) SetMonitoring(true);
}

// Only removals matter. The port going away ends monitoring and drops every tie to it. Any other
// removed component is cleared from whatever light slots hold it.
void TSioCustomSLController::Notification(TSioBaseComponent* component, TOperation operation) {
    if (operation != TOperation::Remove) return;
    if (port_ && component == static_cast<TSioBaseComponent*>(port_)) {
        try {
            SetMonitoring(false);
        } catch (...) {
            // The port is going; its handlers are put back as far as it still takes them.
        }
        port_ = nullptr;
        monitorPending_ = false;
        staleTriggers_.clear();
        return;
    }
    lights_.Forget(component);
}

void TSioCustomSLController::SetMonitoring(bool on) {
    if (Loading() || on == monitoring_) return;
    // Raises the port-not-assigned error, so the code below runs only with a port.
    if (!port_) CheckResult(nullptr, sio::ecPortNotAssigned);
    // A port still finishing a deferred close reads Open but makes no triggers any more, and
    // it has already told its users of the close: monitoring waits for the next open.
    if (!port_->Open() || port_->State() != TSioCustomComPort::TPortState::StateOpen) {
        // Turning on here only records the wish. Turning off clears it and still falls through to
        // restore any handlers installed earlier.
        monitorPending_ = on;
        if (on) return;
    }
    monitoring_ = on;
    if (on) {
        savedAvail_ = port_->OnTriggerAvail;
        savedStatus_ = port_->OnTriggerStatus;
        savedTimer_ = port_->OnTriggerTimer;
        port_->OnTriggerAvail = TTriggerAvailEvent(this, &TSioCustomSLController::AvailHandler);
        port_->OnTriggerStatus = TTriggerHandleEvent(this, &TSioCustomSLController::StatusHandler);
        port_->OnTriggerTimer = TTriggerHandleEvent(this, &TSioCustomSLController::TimerHandler);
        // On failure StartLights has already dropped what it made; SetMonitoring(false) then gives
        // the port its saved handlers back before the error propagates.
        try {
            StartLights();
        } catch (...) {
            // Monitoring that could not start is not on: the port gets its handlers back.
            SetMonitoring(false);
            throw;
        }
    } else {
        port_->OnTriggerAvail = savedAvail_;
        port_->OnTriggerStatus = savedStatus_;
        port_->OnTriggerTimer = savedTimer_;
        savedAvail_ = {};
        savedStatus_ = {};
        savedTimer_ = {};
        StopLights();
    }
    // Runs after both branches: every light goes dark. With monitoring on, the CTS, DSR and DCD
    // lights then take the lines' present state.
    RefreshLights();
}

// Makes triggers only for assigned lights. CTS, DSR, DCD and RING share one modem trigger, ERROR
// and BREAK get separate line triggers, and briefly lit lights get off-timers. Nothing is armed
// until everything exists; on a failure the partial set is dropped and the mask cleared before
// rethrowing.
void TSioCustomSLController::StartLights() {
    modemMask_ = 0;
    handles_ = {};
    if (!port_) return;
    try {
        if (Has(TLightSet::CTS) || Has(TLightSet::DSR) || Has(TLightSet::DCD) ||
            Has(TLightSet::RING)) {
            handles_.Modem = port_->NewStatusTrigger(sio::StatusModem);
            if (Has(TLightSet::RING)) handles_.RingOff = port_->NewTimerTrigger();
        }
        if (Has(TLightSet::ERROR)) {
            handles_.Error = port_->NewStatusTrigger(sio::StatusLine);
            handles_.ErrorOff = port_->NewTimerTrigger();
        }
        if (Has(TLightSet::BREAK)) {
            handles_.Break = port_->NewStatusTrigger(sio::StatusLine);
            handles_.BreakOff = port_->NewTimerTrigger();
        }
        if (Has(TLightSet::RXD)) handles_.RxdOff = port_->NewTimerTrigger();
        if (Has(TLightSet::TXD)) {
            handles_.Txd = port_->NewStatusTrigger(sio::StatusOutSent);
            handles_.TxdOff = port_->NewTimerTrigger();
        }
        // Only chosen lines enter the mask; with just the DCD and RING lights it is ModemDcd |
        // ModemDeltaRing.
        if (Has(TLightSet::CTS)) modemMask_ |= sio::ModemCts;
        if (Has(TLightSet::DSR)) modemMask_ |= sio::ModemDsr;
        if (Has(TLightSet::DCD)) modemMask_ |= sio::ModemDcd;
        if (Has(TLightSet::RING)) modemMask_ |= sio::ModemDeltaRing;
        if (handles_.Modem) port_->ArmStatusTrigger(handles_.Modem, modemMask_, true);
        if (handles_.Error) port_->ArmStatusTrigger(handles_.Error, LineErrorBits, true);
        if (handles_.Break) port_->ArmStatusTrigger(handles_.Break, BreakBit, true);
        if (handles_.Txd) port_->ArmStatusTrigger(handles_.Txd, 0, true);
    } catch (...) {
        modemMask_ = 0;
        StopLights();
        throw;
    }
}

// Clears handles_ and the mask before dropping, so if a DropTrigger throws, the controller holds
// no handle it could later match or re-arm.
void TSioCustomSLController::StopLights() {
    if (!port_) return;
    const std::vector<std::uint16_t> live = LiveHandles();
    modemMask_ = 0;
    handles_ = {};
    for (std::uint16_t handle : live) port_->DropTrigger(handle);
}

// The handles in use, in the order they were made.
std::vector<std::uint16_t> TSioCustomSLController::LiveHandles() const {
    // Fields still 0 are skipped, so the list holds only triggers that exist.
    const THandles& h = handles_;
    std::vector<std::uint16_t> live;
    for (std::uint16_t handle :
         {h.Modem, h.RingOff, h.Error, h.ErrorOff, h.Break, h.BreakOff, h.RxdOff, h.Txd, h.TxdOff})
        if (handle) live.push_back(handle);
    return live;
}

void TSioCustomSLController::RefreshLights() {
    for (int slot = 0; slot < TLightSet::SlotCount; ++slot)
        Switch(static_cast<TLightSet::TSlot>(slot), false);
    if (!port_ || !monitoring_) return;
    Switch(TLightSet::CTS, port_->CtsState());
    Switch(TLightSet::DSR, port_->DsrState());
    Switch(TLightSet::DCD, port_->DcdState());
}

void TSioCustomSLController::Switch(TLightSet::TSlot slot, bool lit) {
    if (TSioLight* light = lights_.Light(slot); light && light->Lit() != lit) light->SetLit(lit);
}

// RXD lights, and its off-timer starts, only when the light is dark, so more data while lit does
// not restart the timer. The port's own handler runs afterwards whenever a port is set.
void TSioCustomSLController::AvailHandler(TSioPort sender, std::uint16_t count) {
    if (!port_) return;
    if (Has(TLightSet::RXD) && !IsLit(TLightSet::RXD)) {
        Switch(TLightSet::RXD, true);
        port_->ArmTimerTrigger(handles_.RxdOff, rxdOff_, true);
    }
    savedAvail_(sender, count);
}

void TSioCustomSLController::StatusHandler(TSioPort sender, std::uint16_t handle) {
    if (!port_) return;
    // Unused handle fields hold 0, so without this branch an event with handle 0 would match an
    // unused field and switch a light.
    if (handle == 0) {
        // No trigger of the lights has handle 0.
    } else if (handle == handles_.Modem) {
        if (Has(TLightSet::DCD)) Switch(TLightSet::DCD, port_->DcdState());
        if (Has(TLightSet::CTS)) Switch(TLightSet::CTS, port_->CtsState());
        if (Has(TLightSet::DSR)) Switch(TLightSet::DSR, port_->DsrState());
        if (Has(TLightSet::RING) && port_->RingEdge() && !IsLit(TLightSet::RING)) {
            Switch(TLightSet::RING, true);
            port_->ArmTimerTrigger(handles_.RingOff, ringOff_, true);
        }
        port_->ArmStatusTrigger(handles_.Modem, modemMask_, true);
    } else if (handle == handles_.Error) {
        // ERROR stays lit for errorOff_ ticks (default 36, about 2 s at 55 ms); its status trigger
        // is re-armed only when that timer fires in TimerHandler.
        Switch(TLightSet::ERROR, true);
        port_->ArmTimerTrigger(handles_.ErrorOff, errorOff_, true);
        port_->TakeLineError();
    } else if (handle == handles_.Break) {
        Switch(TLightSet::BREAK, true);
        port_->ArmTimerTrigger(handles_.BreakOff, breakOff_, true);
        port_->TakeBreak();
    } else if (handle == handles_.Txd) {
        Switch(TLightSet::TXD, true);
        port_->ArmTimerTrigger(handles_.TxdOff, txdOff_, true);
    }
    savedStatus_(sender, handle);
}

// Off-timers darken their lights and re-arm the matching status trigger. RXD and TXD instead wait
// another period while their queue is not empty.
void TSioCustomSLController::TimerHandler(TSioPort sender, std::uint16_t handle) {
    if (!port_) return;
    if (handle == 0) {
        // No timer of the lights has handle 0.
    } else if (handle == handles_.ErrorOff) {
        Switch(TLightSet::ERROR, false);
        port_->ArmStatusTrigger(handles_.Error, LineErrorBits, true);
    } else if (handle == handles_.BreakOff) {
        Switch(TLightSet::BREAK, false);
        port_->ArmStatusTrigger(handles_.Break, BreakBit, true);
    } else if (handle == handles_.RxdOff) {
        // With rxdOff_ at its default of 1, the queue is checked every 55 ms, and the light goes
        // dark at the first check that finds no input.
        if ((port_->InputCount() & 0xFFFF) != 0)
            port_->ArmTimerTrigger(handles_.RxdOff, rxdOff_, true);
        else
            Switch(TLightSet::RXD, false);
    } else if (handle == handles_.TxdOff) {
        if ((port_->OutputPending() & 0xFFFF) != 0) {
            port_->ArmTimerTrigger(handles_.TxdOff, txdOff_, true);
        } else {
            Switch(TLightSet::TXD, false);
            port_->ArmStatusTrigger(handles_.Txd, 0, true);
        }
    } else if (handle == handles_.RingOff) {
        // RING needs no re-arm here because the modem trigger is re-armed whenever it fires.
        Switch(TLightSet::RING, false);
    }
    savedTimer_(sender, handle);
}

void TSioCustomSLController::PortCallback(TSioPort, bool opening) {
    if (!opening) {
        // Read first because SetMonitoring(false) clears monitoring_. Storing it as pending lets
        // the lights start again at the next open.
        const bool was = monitoring_;
        // The port keeps these triggers in its snapshot and brings them back at reopen, where
        // they would be orphans: the lights make their own again.
        staleTriggers_ = LiveHandles();
        SetMonitoring(false);
        monitorPending_ = was;
        return;
    }
    // Stale handles are dropped before monitoring restarts and makes new triggers.
    DropStaleTriggers();
    if (monitorPending_) {
        monitorPending_ = false;
        SetMonitoring(true);
    }
}

void TSioCustomSLController::DropStaleTriggers() {
    // The clear leaves the member certainly empty even if a drop throws. Only bad-handle errors
    // are ignored; any other error stops the loop and propagates.
    const std::vector<std::uint16_t> stale = std::move(staleTriggers_);
    staleTriggers_.clear();
    for (std::uint16_t handle : stale) {
        try {
            port_->DropTrigger(handle);
        } catch (const EBadTriggerHandle&) {
            // Not brought back; nothing to drop.
        }
    }
}
