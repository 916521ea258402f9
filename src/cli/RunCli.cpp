/*
 * Runs the command line: parses the options, answers --help and --version, and dispatches to the
 * command's runner. Usage errors exit with 2, help and version with 0, and otherwise the runner's
 * code is returned.
 */
#include <cstdio>

#include "cli/Commands.h"

namespace cli {

void SayError(const std::string& text) {
    std::fprintf(stderr, "rostermate-cli: %s\n", text.c_str());
}

void SayFileProblems(const std::vector<ListFileProblem>& problems) {
    for (const ListFileProblem& problem : problems)
        SayError(problem.path + (problem.line > 0 ? " line " + std::to_string(problem.line) : "") +
                 ": " + problem.reason);
}

int RunCli(const std::vector<std::string>& arguments) {
    Options options;
    try {
        options = ParseOptions(arguments);
    } catch (const EUsage& e) {
        SayError(e.Message());
        std::fputs("Try \"rostermate-cli --help\".\n", stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(VersionText().c_str(), stdout);
        return 0;
    }
    switch (options.command) {
        case Command::Ports:
            return RunPorts(options);
        case Command::Export:
            return RunExport(options);
        case Command::Import:
            return RunImport(options);
        // Any other command goes to the instrument runner.
        default:
            return RunInstruments(options);
    }
}

}  // namespace cli
