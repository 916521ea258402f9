#pragma once

#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/ListFiles.h"

// The commands of rostermate-cli. Each returns the exit status: 0 all done, 1 something failed
// (every failure said on standard error).
namespace cli {

int RunPorts(const Options& options);
int RunExport(const Options& options);
int RunImport(const Options& options);
int RunInstruments(const Options& options);  // info, read, write, set-time

// The whole program: parses the arguments (without the program name) and runs the command;
// 2 for a command line that cannot be followed.
int RunCli(const std::vector<std::string>& arguments);

// A message on standard error, after the program's name.
void SayError(const std::string& text);
// One message per problem of a list file: the file, the line when there is one, the reason.
void SayFileProblems(const std::vector<ListFileProblem>& problems);

}  // namespace cli
