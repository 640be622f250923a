// How the console reports what went wrong: a ConsoleError, whose what() says
// what failed and why, in one line without an ending. Code that must be
// signal-safe reports nothing and returns whether it got through.
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sqx {

class ConsoleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "what: the system's reason", from errno as it is now.
inline ConsoleError SystemError(const std::string& what) {
    return ConsoleError(what + ": " + std::strerror(errno));
}

}  // namespace sqx
