#pragma once
#include <stdexcept>
#include <string>

// The platform's exception: a message for the user. Handlers that let one
// escape have it shown in a message box, and the event loop carries on.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};
