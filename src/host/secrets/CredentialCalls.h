#pragma once
// Credential-store calls off the frame loop. A Secret Service call can take
// seconds (a slow bus, an unlock prompt), so every call runs on one thread of
// its own, one at a time in the order asked (a save and a later removal reach
// the store in that order), and the task that asked resumes on the main
// thread with the result. The store is the one Services::credentials() names
// when the call runs; opening it (probing for a Secret Service) runs there too.
#include <optional>
#include <string>

#include "host/core/Task.h"

namespace host::CredentialCalls {

// CredentialStore::Get, Set and Delete, each on the credential thread.
Task<std::optional<std::string>> Get(std::string key);
Task<bool> Set(std::string key, std::string secret);
Task<bool> Delete(std::string key);

// Calls asked for and not finished yet.
std::size_t Pending();

} // namespace host::CredentialCalls
