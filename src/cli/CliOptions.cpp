/*
 * Turns the rostermate-cli arguments into an Options value in two passes. ParseOptions walks the
 * arguments left to right, filling fields and taking each value either after '=' in the same
 * argument or from the next one; Validate then checks which options go with the chosen command and
 * fills in the list default. Every problem raises EUsage with a message naming the argument.
 * --port and --list may repeat and may take several values in a row, decided by looking ahead with
 * IsPortNumber and IsListText.
 */
#include "cli/CliOptions.h"

#include <algorithm>
#include <map>

#include "Product.h"
#include "lists/ListCsv.h"

namespace cli {
namespace {

// Built once on first use; names match exactly, letter case included.
const std::map<std::string, Command>& CommandNames() {
    static const std::map<std::string, Command> names = {
        {"ports", Command::Ports},   {"info", Command::Info},        {"read", Command::Read},
        {"write", Command::Write},   {"set-time", Command::SetTime}, {"export", Command::Export},
        {"import", Command::Import},
    };
    return names;
}

// Only these commands need ports; Validate requires --port and allows --bluetooth just for them.
bool TalksToInstruments(Command command) {
    return command == Command::Info || command == Command::Read || command == Command::Write ||
           command == Command::SetTime;
}

// "9" or "COM9" (letter case ignored), 1 to 9999.
int PortNumber(const std::string& text) {
    // Only a text longer than three characters can carry the prefix, so "COM" alone stays as it is
    // and fails the digit check. Lower-case letters of the prefix are raised, so "com12" becomes
    // "12".
    std::string digits = text;
    if (digits.size() > 3) {
        std::string prefix = digits.substr(0, 3);
        std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                       [](char c) { return static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c); });
        if (prefix == "COM") digits = digits.substr(3);
    }
    // At most four digits keeps stoi from overflowing. "12345" fails here and gives 0; "0" and
    // "COM0" pass but give 0; both are refused below.
    const bool number =
        !digits.empty() && digits.size() <= 4 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int value = number ? std::stoi(digits) : 0;
    if (value < 1) throw EUsage("--port needs a COM number from 1 to 9999, not \"" + text + "\"");
    return value;
}

// Lookahead after --port: an argument that reads as a port is taken as one more port, not as a
// command.
bool IsPortNumber(const std::string& text) {
    try {
        PortNumber(text);
        return true;
    } catch (const EUsage&) {
        return false;
    }
}

// A repeated port is an error rather than dropped, so ports keeps each number once, in the order
// given.
void AddPort(Options& options, int port) {
    if (std::find(options.ports.begin(), options.ports.end(), port) != options.ports.end())
        throw EUsage("COM" + std::to_string(port) + " is given twice");
    options.ports.push_back(port);
}

// One list name, or several separated by commas.
bool IsListText(const std::string& text) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // When no comma is left, comma is npos and substr takes the rest of the text. An empty
        // piece, as in "vehicles," or "a,,b", is looked up as an empty name.
        if (lists::CsvListIndex(text.substr(start, comma - start)) < 0) return false;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// Appends in the order named, duplicates included; Validate sorts and removes the duplicates. The
// first unknown name raises, listing every known one.
void AddLists(Options& options, const std::string& text) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string name = text.substr(start, comma - start);
        const int list = lists::CsvListIndex(name);
        if (list < 0) {
            std::string known;
            for (const std::string& each : lists::CsvListNames())
                known += (known.empty() ? "" : ", ") + each;
            throw EUsage("unknown list \"" + name + "\" (lists: " + known + ")");
        }
        options.lists.push_back(list);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Tells named lists from the default of all lists, for the --list check and for import.
    options.listsNamed = true;
}

void Check(bool allowed, const std::string& option, const std::string& command) {
    if (!allowed) throw EUsage(option + " does not go with " + command);
}

// Runs once all arguments are read, so the order of options on the line does not matter.
void Validate(Options& options, const std::string& commandName) {
    const Command command = options.command;
    const bool instruments = TalksToInstruments(command);
    if (instruments && options.ports.empty())
        throw EUsage(commandName + " needs at least one --port N");
    Check(instruments || options.ports.empty(), "--port", commandName);
    Check(instruments || options.bluetooth.empty(), "--bluetooth", commandName);
    // Any command that allows --bluetooth already has at least one port here, so this refuses two
    // or more.
    if (!options.bluetooth.empty() && options.ports.size() != 1)
        throw EUsage("--bluetooth goes through the dongle on exactly one --port");
    const bool listed = command == Command::Read || command == Command::Write ||
                        command == Command::Export || command == Command::Import;
    Check(listed || !options.listsNamed, "--list", commandName);
    Check(listed || options.dir.empty(), "--dir", commandName);
    Check(command == Command::Export || command == Command::Import || options.csv.empty(), "--csv",
          commandName);
    Check(command == Command::Write || !options.dryRun, "--dry-run", commandName);
    Check(command == Command::Write || !options.noBackup, "--no-backup", commandName);
    // --json is refused for export and import only.
    Check((command != Command::Export && command != Command::Import) || !options.json, "--json",
          commandName);
    if (command == Command::Export || command == Command::Import) {
        if (options.dir.empty()) throw EUsage(commandName + " needs --dir DIR");
        if (options.csv.empty()) throw EUsage(commandName + " needs --csv FILE");
    }
    // No --list means every list, indices 0 up to the count of known names.
    if (options.lists.empty())
        for (int list = 0; list < static_cast<int>(lists::CsvListNames().size()); ++list)
            options.lists.push_back(list);
    // Sorting and removing duplicates leaves each list once, in index order, whatever order and
    // repeats the line used.
    std::sort(options.lists.begin(), options.lists.end());
    options.lists.erase(std::unique(options.lists.begin(), options.lists.end()),
                        options.lists.end());
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    std::string commandName;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        std::string value;
        bool inlineValue = false;
        // Only long options split, at the first '=': "--dir=a=b" gives the value "a=b". A short
        // option never carries a value.
        if (option.rfind("--", 0) == 0) {
            if (const std::size_t equals = option.find('='); equals != std::string::npos) {
                value = option.substr(equals + 1);
                option = option.substr(0, equals);
                inlineValue = true;
            }
        }
        // A value from the next argument must exist and be non-empty but may start with '-':
        // "--dir --json" takes "--json" as the folder.
        auto takeValue = [&]() -> std::string {
            if (inlineValue) {
                if (value.empty()) throw EUsage(option + " needs a value");
                return value;
            }
            if (i + 1 >= arguments.size() || arguments[i + 1].empty())
                throw EUsage(option + " needs a value");
            return arguments[++i];
        };
        // A flag given twice is accepted; it only ever sets true.
        auto flag = [&](bool& target) {
            if (inlineValue) throw EUsage(option + " takes no value");
            target = true;
        };
        if (option == "--help" || option == "-h") {
            flag(options.help);
        } else if (option == "--version") {
            flag(options.version);
        } else if (option == "--port") {
            AddPort(options, PortNumber(takeValue()));
            // "--port 9 10" as well as "--port 9 --port 10".
            while (!inlineValue && i + 1 < arguments.size() && IsPortNumber(arguments[i + 1]))
                AddPort(options, PortNumber(arguments[++i]));
        } else if (option == "--list") {
            AddLists(options, takeValue());
            // "--list vehicles trailers" as well as "--list vehicles --list trailers".
            while (!inlineValue && i + 1 < arguments.size() && IsListText(arguments[i + 1]))
                AddLists(options, arguments[++i]);
        } else if (option == "--dir") {
            options.dir = takeValue();
        } else if (option == "--csv") {
            options.csv = takeValue();
        } else if (option == "--bluetooth") {
            options.bluetooth = takeValue();
        } else if (option == "--dry-run") {
            flag(options.dryRun);
        } else if (option == "--no-backup") {
            flag(options.noBackup);
        } else if (option == "--json") {
            flag(options.json);
        } else if (option == "--quiet" || option == "-q") {
            flag(options.quiet);
        } else if (!option.empty() && option[0] == '-') {
            throw EUsage("unknown option \"" + option + "\"");
        } else if (commandName.empty()) {
            const auto found = CommandNames().find(option);
            if (found == CommandNames().end()) throw EUsage("unknown command \"" + option + "\"");
            commandName = option;
            options.command = found->second;
        } else {
            throw EUsage("unexpected argument \"" + option + "\"");
        }
    }
    // Help and version need no command and skip Validate, though an unknown option earlier on the
    // line has already raised.
    if (options.help || options.version) return options;
    if (commandName.empty()) throw EUsage("no command given");
    Validate(options, commandName);
    return options;
}

std::string UsageText() {
    return "Usage:\n"
           "  rostermate-cli ports    [--json]\n"
           "  rostermate-cli info     --port N [--port N ...] [--json]\n"
           "  rostermate-cli read     --port N [--port N ...] [--list L ...] [--dir DIR] [--json]\n"
           "  rostermate-cli write    --port N [--port N ...] [--list L ...] [--dir DIR]\n"
           "                          [--dry-run] [--no-backup] [--json]\n"
           "  rostermate-cli set-time --port N [--port N ...]\n"
           "  rostermate-cli export   --dir DIR --csv FILE [--list L ...]\n"
           "  rostermate-cli import   --csv FILE --dir DIR [--list L ...]\n"
           "Common options: --bluetooth ADDRESS (through a dongle on the one port given),\n"
           "  --quiet, --help, --version\n"
           "Lists L: vehicles, trailers, conditions, brakes, examiner, company (default: all).\n"
           "Exit status: 0 all done, 1 something failed (each failure on standard error),\n"
           "  2 the command line is wrong. \"man rostermate-cli\" says more.\n";
}

// ROSTERMATE_VERSION is joined to the literals at compile time, so it has to be a string literal.
std::string VersionText() {
    return "rostermate-cli " ROSTERMATE_VERSION "\n";
}

}  // namespace cli
