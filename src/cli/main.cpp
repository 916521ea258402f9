/*
 * Runs the command line: arguments after the program name go to cli::RunCli.
 */
#include <string>
#include <vector>

#include "cli/Commands.h"

int main(int argc, char** argv) {
    return cli::RunCli(std::vector<std::string>(argv + 1, argv + argc));
}
