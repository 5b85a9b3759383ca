#pragma once
#include <string>

namespace host {
// A new random GUID in the standard 36-character form with hyphens (version 4).
std::string NewGuid();
} // namespace host
