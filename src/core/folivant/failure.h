#pragma once

#include <stdexcept>

namespace folivant {

// A failure a command expects and reports; the text is UTF-8.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace folivant
