#pragma once

#include <optional>
#include <string>
#include <string_view>

// What an entry's text may hold before it is sent to an instrument: printable characters (codes
// 32 to 126) other than "!", which opens every instrument command, and no more than the 16
// characters a register holds. Text that breaks the rule would be changed on its way in (bad
// characters blanked, the end cut off), so a person must hear of it before anything is sent.
namespace lists {

// Why `text` cannot be taken as it stands ("character 7 is "!"", "20 characters, at most 16
// fit"); nothing when it can.
std::optional<std::string> EntryTextProblem(std::string_view text);

}  // namespace lists
