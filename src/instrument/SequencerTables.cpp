/*
 * Builds the payload the sequencer sends at each step: fixed commands, the clock setting, register
 * reads and writes for list transfers, and dongle commands. kTransfers ties each list to two steps
 * and a first register. TransferOfStep finds the list for a step, EntryOfTransfer maps an entry
 * count to a register, and ReadPayload or WritePayload frames the request.
 */
#include "instrument/SequencerTables.h"

#include "instrument/InstrumentHex.h"
#include "instrument/RegisterMap.h"

namespace instrument {

namespace {

constexpr std::uint16_t kBluetoothWriteStep = 86;
constexpr std::uint16_t kFriendlyBase = 211;  // friendly name n is register 219 + n = 211 + 8 + n
constexpr std::uint16_t kAddressBase = 40;

// By notebook page.
constexpr TransferList kTransfers[] = {
    {30, 35, kPlantList, 48, 99},   {40, 45, kTrailerList, 147, 70},
    {50, 55, kSiteList, 235, 16},   {70, 75, kBrakeList, 251, 4},
    {60, 65, kExaminerList, 227, 8}, {80, 85, kCompanyList, 255, 1},
    {kBluetoothWriteStep, 87, kAddressList, kAddressBase, 16},
};

}  // namespace

// Steps not listed here have no fixed payload.
std::optional<std::string_view> FixedStepPayload(std::uint16_t step) {
    switch (step) {
        case 0: return "Q";
        case 2: return "E";
        case 3: return "30010";
        case 4: return "a8005";
        case 5: return "a8016";
        case kIdleStep: return "E";
        default: return std::nullopt;
    }
}

// "D" followed by year minus 2000, month, day, hour, minute and second, each as two hex digits, so
// 2024 gives "18". Each field is masked to one byte.
std::string ClockPayload(int year, int month, int day, int hour, int minute, int second) {
    std::string payload = "D";
    for (const int field : {year - 2000, month, day, hour, minute, second})
        payload += UpperHex(static_cast<unsigned>(field) & 0xFFu, 2);
    return payload;
}

// The page number is the position in kTransfers, so page 2 is the site list and page 6 the address
// list.
const TransferList* TransferOfPage(int page) {
    if (page < 0 || page >= static_cast<int>(std::size(kTransfers))) return nullptr;
    return &kTransfers[page];
}

std::optional<TransferStep> TransferOfStep(std::uint16_t step) {
    for (const TransferList& transfer : kTransfers) {
        // The flag is true only for a list's write step.
        if (step == transfer.WriteStep) return TransferStep{&transfer, true};
        if (step == transfer.ReadStep) return TransferStep{&transfer, false};
    }
    return std::nullopt;
}

TransferEntry EntryOfTransfer(const TransferList& transfer, std::uint16_t entryCount) {
    // For ordinary lists the register is the base plus the entry count, so trailer entry 5 is
    // register 152.
    if (transfer.WriteStep != kBluetoothWriteStep)
        return {transfer.List, entryCount,
                static_cast<std::uint16_t>(transfer.BaseRegister + entryCount), false};
    // The Bluetooth transfer covers two lists. Counts 0 to 7 are addresses in registers 40 to 47,
    // and counts 8 to 15 are friendly names, so count 10 is friendly entry 2 in register 221.
    if (entryCount >= 8)
        return {kFriendlyList, entryCount - 8, static_cast<std::uint16_t>(kFriendlyBase + entryCount),
                false};
    return {kAddressList, entryCount, static_cast<std::uint16_t>(kAddressBase + entryCount), true};
}

// Register 152 gives "30098".
std::string ReadPayload(std::uint16_t reg) {
    return "3" + UpperHex(reg, 4);
}

std::string WritePayload(const TransferEntry& entry, std::string_view gridText) {
    // "2", then the register as four hex digits, then the text encoded as an address or as an
    // entry.
    return "2" + UpperHex(entry.Register, 4) +
           (entry.Address ? EncodeAddress(gridText) : EncodeEntry(gridText));
}

}  // namespace instrument

namespace instrument {

// kSearchStep, kDongleConnectStep and kHangUpStep each start a run of consecutive steps. Any other
// step returns nothing.
std::optional<std::string_view> DongleCommand(std::uint16_t step) {
    switch (step) {
        case kSearchStep: return "+++";
        case kSearchStep + 1: return "AT+BTCANCEL\r";
        case kSearchStep + 2: return "ATH\r";
        case kSearchStep + 3: return "AT+BTINQ?\r";
        case kDongleConnectStep: return "AT+BTCANCEL\r";
        case kDongleConnectStep + 1: return "ATD\r";
        case kHangUpStep: return "+++";
        case kHangUpStep + 1: return "ATH\r";
        default: return std::nullopt;
    }
}

}  // namespace instrument
