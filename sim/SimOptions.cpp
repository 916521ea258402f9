/*
 * Turns the simulator's command-line words into a SimOptions, starting from the struct's defaults
 * and overwriting only what each option names, so a repeated option keeps its last value.
 * ParseSimOptions walks the arguments once and takes an option's value from the following
 * argument. Number checks every numeric value against a range, GoodEntryText checks the serial's
 * characters, and AddFault turns each item of a --fault list into fields of FaultSettings. Any bad
 * argument raises ESimError with a message naming it, so no partly parsed result is ever returned.
 */
#include "sim/SimOptions.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "sim/ESimError.h"

namespace sim {

namespace {

// Parses the whole of text as a decimal int inside [lowest, highest]. from_chars stops at the
// first non-digit, so comparing end with the text's end rejects trailing text such as "12ms".
// Empty text, leading spaces and values beyond int all fail the same way. Example: Number("--com",
// "300", 1, 255) throws "--com needs a whole number from 1 to 255, not "300"".
int Number(const std::string& option, const std::string& text, int lowest, int highest) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest ||
        value > highest)
        throw ESimError(option + " needs a whole number from " + std::to_string(lowest) + " to " +
                        std::to_string(highest) + ", not \"" + text + "\"");
    return value;
}

bool GoodEntryText(const std::string& text) {
    for (const char c : text) {
        // The cast to unsigned char makes bytes above 127 compare as 128 to 255 rather than as
        // negatives, so they fail the printable test. An empty text passes.
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code > 126 || c == '!') return false;
    }
    return true;
}

// item is either "name" or "name=value". Without '=', substr(0, npos) keeps the whole item. An
// empty item, which a doubled or trailing comma produces, has an empty name and ends as an unknown
// fault.
void AddFault(FaultSettings& faults, const std::string& item) {
    const auto equals = item.find('=');
    const std::string name = item.substr(0, equals);
    const bool hasValue = equals != std::string::npos;
    const std::string value = hasValue ? item.substr(equals + 1) : "";
    // Returns fallback when no '=' was given. Otherwise the value must lie in [lowest, 1000000],
    // so "split=" with nothing after it throws.
    auto count = [&](int fallback, int lowest) {
        return hasValue ? Number("--fault " + name, value, lowest, 1000000) : fallback;
    };
    // The faults that are plain on/off switches. Member pointers let the single loop below set
    // whichever one matches.
    static const std::pair<const char*, bool FaultSettings::*> kSwitches[] = {
        {"silent", &FaultSettings::silent},
        {"bad-checksum", &FaultSettings::badChecksum},
        {"lower-checksum", &FaultSettings::lowerCaseChecksum},
        {"wrong-case-serial", &FaultSettings::wrongCaseSerial},
        {"no-cr", &FaultSettings::noCarriageReturn},
        {"noise", &FaultSettings::noise},
    };
    for (const auto& [switchName, flag] : kSwitches) {
        if (name != switchName) continue;
        // A switch given a value, such as "silent=2", is refused rather than ignored.
        if (hasValue) throw ESimError("The fault \"" + name + "\" takes no number");
        faults.*flag = true;
        return;
    }
    if (name == "split") {
        // split defaults to 3 bursts and needs at least 2. drop and disconnect both default to 1
        // and need at least 1.
        faults.splitBursts = count(3, 2);
    } else if (name == "drop") {
        faults.dropBytes = count(1, 1);
    } else if (name == "disconnect") {
        faults.disconnectAfter = count(1, 1);
    } else {
        throw ESimError("Unknown fault \"" + name + "\" (see --help)");
    }
}

}  // namespace

SimOptions ParseSimOptions(const std::vector<std::string>& arguments) {
    SimOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Advances i past the value, so the loop never reads that value as an option. Throws when
        // the option is the last argument.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) throw ESimError(option + " needs a value");
            return arguments[++i];
        };
        if (option == "--help" || option == "-h") {
            options.help = true;
        } else if (option == "--version") {
            options.version = true;
        } else if (option == "--verbose" || option == "-v") {
            options.verbose = true;
        } else if (option == "--dongle") {
            options.dongle = true;
        } else if (option == "--no-pacing") {
            // A baud of 0 is how the rest of the simulator sees "unpaced". The banner tests baud >
            // 0.
            options.timing.baud = 0;
        } else if (option == "--com") {
            options.comNumber = Number(option, value(), 1, 255);
        } else if (option == "--state") {
            options.stateFile = value();
            // Catches an explicit empty argument, such as --state "".
            if (options.stateFile.empty()) throw ESimError("--state needs a file name");
        } else if (option == "--serial") {
            const std::string& serial = value();
            // Needs exactly 5 characters, each printable ASCII other than '!'. The exact text
            // "?####" is also refused.
            if (serial.size() != 5 || !GoodEntryText(serial) || serial == "?####")
                throw ESimError("--serial needs 5 printable characters other than \"!\", not \"" +
                                serial + "\"");
            options.identity.serial = serial;
        } else if (option == "--turnaround") {
            options.timing.turnaround = std::chrono::milliseconds(Number(option, value(), 0, 5000));
        } else if (option == "--inquiry-interval") {
            // One interval sets both the delay to the first inquiry result and the gap between
            // later ones.
            const auto interval = std::chrono::milliseconds(Number(option, value(), 0, 60000));
            options.dongleSettings.firstResult = interval;
            options.dongleSettings.resultInterval = interval;
        } else if (option == "--fault") {
            std::string list = value();
            // The loop runs while start <= size, so an empty list or a trailing comma yields one
            // empty item, which AddFault rejects. Example "split=4,noise" (13 characters): the
            // comma at 7 gives "split=4" and start becomes 8. find then returns npos, min turns
            // that into 13, giving "noise", and start 14 ends the loop.
            for (std::size_t start = 0; start <= list.size();) {
                const auto comma = std::min(list.find(',', start), list.size());
                AddFault(options.faults, list.substr(start, comma - start));
                start = comma + 1;
            }
        } else if (option == "--fault-every") {
            options.faults.every = Number(option, value(), 1, 1000000);
        } else if (option == "--seed") {
            // The upper bound is the largest int, so the value always fits before the cast to
            // unsigned.
            options.faults.seed = static_cast<unsigned>(Number(option, value(), 0, 2147483647));
        } else {
            throw ESimError("Unknown option \"" + option + "\" (see --help)");
        }
    }
    // The instrument's friendly name in the inquiry carries its serial number.
    if (!options.dongleSettings.devices.empty())
        options.dongleSettings.devices.front().name = "Tester " + options.identity.serial;
    return options;
}

// The defaults this text states are written out here and are not read from SimOptions, so they
// have to be kept in step with it by hand.
std::string SimUsage() {
    return R"(Usage: rostermate-sim [options]

Simulates the brake-testing instrument (and optionally its Bluetooth serial dongle) on a
pseudo-terminal, published as a COM port that Rostermate lists and opens.

  --com N              publish as COM<N> (default 9) in the port folder: $ROSTERMATE_PORTS,
                       else $XDG_RUNTIME_DIR/rostermate/ports, else /tmp/rostermate-<uid>/ports
  --serial XXXXX       the instrument's serial number (default A1234)
  --dongle             put a Bluetooth serial dongle in front of the instrument
  --state FILE         keep the registers in FILE between runs
  --verbose, -v        print the conversation; control characters show as [0D]
  --no-pacing          send at full speed instead of 9600 baud
  --turnaround MS      delay before each reply (default 10)
  --inquiry-interval MS  time between Bluetooth inquiry results (default 800 then 900)
  --fault LIST         comma-separated faults applied to the instrument's replies:
                         silent             no reply at all
                         bad-checksum       checksum one too high
                         lower-checksum     checksum letters in lower case
                         wrong-case-serial  serial number letters in the other case
                         no-cr              no carriage return at the end
                         split[=N]          reply in N bursts (default 3) with pauses between
                         noise              junk bytes on the line before the reply
                         drop[=N]           N bytes (default 1) of the reply lost
                         disconnect=N       the line drops after N replies
  --fault-every K      the reply faults hit only every K-th reply (default 1: all)
  --seed N             chooses the noise and the dropped bytes (default 1)
  --help, -h           this text
  --version            print the version

Stop it with Ctrl+C; it removes its COM link on the way out.
)";
}

}  // namespace sim
