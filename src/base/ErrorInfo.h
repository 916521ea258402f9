#pragma once

#include <string>

// The kind (class name, as messages show it) and the message of the exception being handled, as
// bytes in the system's own encoding. Call only inside a catch block.
struct ErrorInfo {
    std::string kind;
    std::string message;
};

ErrorInfo DescribeCurrentException();
