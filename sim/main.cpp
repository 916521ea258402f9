// rostermate-sim: the instrument simulator on a pseudo-terminal published as a COM port.
#include <iostream>

#include "Product.h"
#include "sim/ESimError.h"
#include "sim/SimOptions.h"
#include "sim/Simulator.h"

// Hands every argument after the program name to the parser. Help and version print and return 0
// before any simulator is built.
int main(int argc, char** argv) {
    try {
        const sim::SimOptions options =
            sim::ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) std::cout << sim::SimUsage();
        if (options.version) std::cout << "rostermate-sim " ROSTERMATE_VERSION "\n";
        if (options.help || options.version) return 0;
        sim::Simulator simulator(options, std::cout, std::cerr);
        // Installed only once the simulator is fully built, because the handler calls Stop on it.
        sim::StopOnSignals(simulator);
        return simulator.Serve();
    } catch (const Exception& error) {
        std::cerr << "rostermate-sim: " << error.Message() << '\n';
        // Exit 2 marks a setup or argument error, apart from Serve's 1.
        return 2;
    }
}
