#pragma once

#include <string>

#include "instrument/Conversation.h"

// The line that says how a list transfer, or a job of several, ended: complete, or incomplete
// with the entries that had moved and what stopped it; which lists, and which instrument.
namespace instrument {

struct TransferOutcome {
    bool Write = false;
    std::string Lists;   // "all lists", or the caption of the one page moved
    std::string Serial;  // the instrument's number, as shown when the transfer started
    TransferEnd End = TransferEnd::Complete;
    int Done = 0;   // entries moved
    int Total = 0;  // entries the job set out to move
};

// What stopped a transfer, in a few words ("" for a complete one).
std::string TransferEndReason(TransferEnd end);
// The whole sentence, e.g. "Read from A1234: all lists, 214 entries" or
// "Incomplete read from A1234: all lists, 57 of 214 entries - no reply".
std::string TransferEndLine(const TransferOutcome& outcome);
// The few words kept where the status line is busy: "214 entries read", "Incomplete: 57 of 214".
std::string TransferEndBrief(const TransferOutcome& outcome);

}  // namespace instrument
