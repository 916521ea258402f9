/*
 * Reads and writes the register state file. Load parses the file into a copy of the registers and
 * copies the result back only after the whole file has passed. Save writes every register to a
 * ".new" file beside the path and then renames that file over the path.
 */
#include "sim/StateFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/SystemErrorText.h"
#include "sim/ESimError.h"
#include "sim/SimFraming.h"

namespace sim {

bool StateFile::Load(Registers& registers) const {
    std::error_code error;
    // A missing file with no error reading its status returns false. If the status check itself
    // fails, the code goes on and the open below reports the problem.
    if (!std::filesystem::exists(path_, error) && !error) return false;
    std::ifstream in(path_, std::ios::binary);
    if (!in) throw ESimError("Cannot read the state file " + path_ + ": " + SystemErrorText(errno));
    Registers loaded = registers;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        // Accepts files saved with CR LF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        const auto bad = [&](const std::string& why) {
            return ESimError("State file " + path_ + ", line " + std::to_string(lineNumber) + ": " +
                             why);
        };
        // Expects "R", three characters, then "=". For example "R048=..." yields the number "048".
        if (line.size() < 5 || line[0] != 'R' || line[4] != '=')
            throw bad("expected R<number>=<16 characters>");
        const std::string number = line.substr(1, 3);
        if (number.find_first_not_of("0123456789") != std::string::npos)
            throw bad("register number " + number + " is not decimal");
        // Three checked digits always convert, so stoi cannot throw here, and the index is never
        // negative.
        const int index = std::stoi(number);
        if (index >= kRegisterCount) throw bad("there is no register " + number);
        // Decodes the [HH] escapes. The decoded text must be exactly kRegisterWidth long. When a
        // register appears twice, the later line wins.
        const auto text = FromShownBytes(std::string_view(line).substr(5));
        if (!text || text->size() != kRegisterWidth)
            throw bad("register " + number + " must hold exactly 16 characters");
        loaded[static_cast<std::size_t>(index)] = *text;
    }
    // bad() is set only for a read failure; reaching the end of the file sets only eof and fail.
    if (in.bad()) throw ESimError("Cannot read the state file " + path_);
    registers = loaded;
    return true;
}

void StateFile::Save(const Registers& registers) const {
    // Keeping the temporary file beside the target means the rename stays within one directory.
    const std::string temporary = path_ + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw ESimError("Cannot write the state file " + temporary + ": " +
                            SystemErrorText(errno));
        out << "# Registers of the simulated instrument, as stored (list texts reversed)\n";
        for (int i = 0; i < kRegisterCount; ++i) {
            char number[8];
            // Writes zero-padded numbers such as "R007=", matching the three digits Load expects.
            std::snprintf(number, sizeof number, "R%03d=", i);
            out << number << ShowBytes(registers[static_cast<std::size_t>(i)], true) << '\n';
        }
        out.flush();
        // The flush comes before the check so buffered write errors show up before the stream
        // closes at the end of the block.
        if (!out) throw ESimError("Cannot write the state file " + temporary);
    }
    if (std::rename(temporary.c_str(), path_.c_str()) != 0) {
        // errno is saved before remove can change it.
        const int error = errno;
        std::remove(temporary.c_str());
        throw ESimError("Cannot replace the state file " + path_ + ": " + SystemErrorText(error));
    }
}

}  // namespace sim
