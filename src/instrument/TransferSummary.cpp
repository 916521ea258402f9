/*
 * Turns a transfer's outcome into text for the person: a reason phrase, a full sentence, and a
 * short form.
 */
#include "instrument/TransferSummary.h"

namespace instrument {

// A value outside the listed cases also falls through to "".
std::string TransferEndReason(TransferEnd end) {
    switch (end) {
        case TransferEnd::Complete:
            return "";
        case TransferEnd::Replaced:
            return "another press";
        case TransferEnd::Silence:
            return "no reply";
        case TransferEnd::Garbled:
            return "garbled reply";
        case TransferEnd::LineLost:
            return "device gone";
    }
    return "";
}

std::string TransferEndLine(const TransferOutcome& outcome) {
    const std::string what = outcome.Serial + ": " + outcome.Lists + ", ";
    // Only the complete sentence chooses between "entry" and "entries", and it shows Done alone.
    // The incomplete one always says "entries" and adds Total and the reason.
    if (outcome.End == TransferEnd::Complete)
        return (outcome.Write ? "Written to " : "Read from ") + what +
               std::to_string(outcome.Done) + (outcome.Done == 1 ? " entry" : " entries");
    return (outcome.Write ? "Incomplete write to " : "Incomplete read from ") + what +
           std::to_string(outcome.Done) + " of " + std::to_string(outcome.Total) + " entries - " +
           TransferEndReason(outcome.End);
}

std::string TransferEndBrief(const TransferOutcome& outcome) {
    // The short incomplete form leaves out the direction and the reason.
    if (outcome.End != TransferEnd::Complete)
        return "Incomplete: " + std::to_string(outcome.Done) + " of " +
               std::to_string(outcome.Total);
    return std::to_string(outcome.Done) + (outcome.Done == 1 ? " entry " : " entries ") +
           (outcome.Write ? "written" : "read");
}

}  // namespace instrument
