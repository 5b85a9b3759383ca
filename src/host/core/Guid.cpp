/*
 * Draws 128 bits from one generator shared by the whole process, overwrites the version and
 * variant bits, and prints the rest as hex groups.
 */
#include "host/core/Guid.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>

namespace host {

std::string NewGuid() {
    static std::mutex mutex;
    static std::mt19937_64 rng{std::random_device{}()};
    std::uint64_t a, b;
    {
        // Drawing changes the shared generator, so both draws sit under the lock; the formatting
        // below uses only locals.
        std::lock_guard lock(mutex);
        a = rng();
        b = rng();
    }
    a = (a & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull; // version 4
    b = (b & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull; // variant 1
    char buf[37];
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                  static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return buf;
}

} // namespace host
