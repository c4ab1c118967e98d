#pragma once

#include <string>

namespace folivant {

// The stylesheet embedded in the program as the resource of type "HTML" and name "XSL", looked up
// regardless of case and read afresh at every call. Throws a Failure when it is missing.
std::string LoadStylesheet();

}  // namespace folivant
