/*
 * Three severity entry points feed one writer, which hands the line to the installed sink or, with
 * none set, prints it to stderr.
 */
#include "host/core/Log.h"

#include <cstdio>
#include <mutex>

namespace host {
namespace {
std::mutex g_mutex;
Debug::Sink g_sink;

void Write(LogLevel level, std::string_view line) {
    // The lock is held while the sink runs and is not recursive, so a sink must not call Debug
    // itself.
    std::lock_guard lock(g_mutex);
    if (g_sink) {
        g_sink(level, line);
        return;
    }
    const char* tag = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
    std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(line.size()), line.data());
}
} // namespace

void Debug::Log(std::string_view line) { Write(LogLevel::Info, line); }
void Debug::LogWarning(std::string_view line) { Write(LogLevel::Warning, line); }
void Debug::LogError(std::string_view line) { Write(LogLevel::Error, line); }

Debug::Sink Debug::SetSink(Sink sink) {
    std::lock_guard lock(g_mutex);
    auto old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

} // namespace host
