#pragma once

// Why one job line could not be carried out. The text is the reason alone, for
// example "No space left on device"; the caller puts the target's name before it.

#include <stdexcept>

namespace kelvar {

struct LineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The error for the system error number error, in the system's words.
LineError SystemLineError(int error);

}  // namespace kelvar
