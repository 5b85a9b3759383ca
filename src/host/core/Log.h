#pragma once
// The host's debug log: plain lines on stderr, with a hook so tests can read them.
#include <functional>
#include <string>
#include <string_view>

namespace host {

enum class LogLevel { Info, Warning, Error };

class Debug {
public:
    static void Log(std::string_view line);
    static void LogWarning(std::string_view line);
    static void LogError(std::string_view line);

    using Sink = std::function<void(LogLevel, std::string_view)>;
    // Replaces the sink; returns the previous one. An empty sink restores stderr.
    static Sink SetSink(Sink sink);
};

} // namespace host
