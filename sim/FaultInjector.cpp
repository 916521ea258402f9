/*
 * Turns each reply frame from the simulated instrument into the bursts that go on the line,
 * applying the configured faults to every n-th reply. For a hit reply, `Apply` runs the faults in
 * a fixed order: it corrupts fields, drops bytes, splits the frame into bursts and may prefix
 * noise. Reply counting and the hang-up flag cover every reply, whether faulted or not. A single
 * seeded generator drives both the dropped positions and the noise, so a given seed and reply
 * sequence always repeat the same damage.
 */
#include "sim/FaultInjector.h"

#include <algorithm>
#include <cctype>

#include "sim/SimFraming.h"

namespace sim {

FaultInjector::FaultInjector(FaultSettings settings) : settings_(settings), random_(settings.seed) {
    // Clamping to at least 1 keeps the modulo in `Apply` and the divisor in `Split` away from
    // zero.
    settings_.every = std::max(1, settings_.every);
    settings_.splitBursts = std::max(1, settings_.splitBursts);
}

Output FaultInjector::Apply(std::string frame) {
    ++replies_;
    // Once the count reaches `disconnectAfter`, this and every later reply carries the hang-up
    // flag. Clean replies count too.
    const bool hangUp = settings_.disconnectAfter > 0 && replies_ >= settings_.disconnectAfter;
    // With every = 3, only replies 3, 6, 9 and so on are damaged.
    if (replies_ % settings_.every != 0) {
        Output output = Output::Of(std::move(frame));
        output.hangUpAfter = hangUp;
        return output;
    }
    // A silent reply has no bursts but can still carry the hang-up flag.
    if (settings_.silent) return Output{{}, hangUp};

    Corrupt(frame);
    DropBytes(frame);
    Output output = Split(frame);
    if (settings_.noise) {
        // The junk is a burst of its own, so the reply still starts a fresh frame after it.
        output.bursts.insert(output.bursts.begin(), Burst{{}, Noise()});
        // `Split` always yields at least one burst, so index 1 is the reply's first part and gets
        // a pause of at least 5 ms after the noise.
        output.bursts[1].pause = std::max(output.bursts[1].pause, std::chrono::milliseconds(5));
    }
    output.hangUpAfter = hangUp;
    return output;
}

void FaultInjector::Corrupt(std::string& frame) const {
    // ":" serial(5) type payload checksum(2) CR
    if (frame.size() < 1 + kSerialLength + 1 + 3) return;
    const std::size_t checksumAt = frame.size() - 3;
    if (settings_.badChecksum) {
        // The old checksum plus one, wrapped to a byte, so "FF" becomes "00".
        const unsigned wrong = (*ParseUpperHex(frame.substr(checksumAt, 2)) + 1) & 0xFFu;
        frame.replace(checksumAt, 2, UpperHex(wrong, 2));
    }
    if (settings_.lowerCaseChecksum) {
        for (std::size_t i = checksumAt; i < checksumAt + 2; ++i)
            frame[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(frame[i])));
    }
    if (settings_.wrongCaseSerial) {
        for (std::size_t i = 1; i <= kSerialLength; ++i) {
            const auto c = static_cast<unsigned char>(frame[i]);
            frame[i] = static_cast<char>(std::islower(c) ? std::toupper(c) : std::tolower(c));
        }
    }
    if (settings_.noCarriageReturn && frame.back() == kCarriageReturn) frame.pop_back();
}

void FaultInjector::DropBytes(std::string& frame) {
    for (int i = 0; i < settings_.dropBytes && !frame.empty(); ++i) {
        // Each drop picks a new position within the already shortened frame.
        std::uniform_int_distribution<std::size_t> position(0, frame.size() - 1);
        frame.erase(position(random_), 1);
    }
}

std::string FaultInjector::Noise() {
    static constexpr char kJunk[] = "\n\r\x00\x7F\xFF~#@%&*0123456789ABCDEFxyz";
    std::uniform_int_distribution<std::size_t> length(3, 8);
    // The "- 2" keeps the string literal's closing NUL out of the choice.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kJunk - 2);
    std::string noise(length(random_), ' ');
    for (char& c : noise) c = kJunk[pick(random_)];
    return noise;
}

Output FaultInjector::Split(const std::string& frame) const {
    Output output;
    const std::size_t parts = std::min<std::size_t>(static_cast<std::size_t>(settings_.splitBursts),
                                                    std::max<std::size_t>(frame.size(), 1));
    std::size_t from = 0;
    for (std::size_t part = 1; part <= parts; ++part) {
        // Cut points are spread proportionally; a 14-byte frame in 3 parts is cut at 4, 9 and 14,
        // giving pieces of 4, 5 and 5 bytes.
        const std::size_t to = frame.size() * part / parts;
        output.bursts.push_back(
            Burst{from == 0 ? std::chrono::milliseconds(0) : settings_.burstPause,
                  frame.substr(from, to - from)});
        from = to;
    }
    return output;
}

}  // namespace sim
