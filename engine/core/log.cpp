/*
 * Keeps entries and listeners in one function-local static that every method reaches through
 * State(). Write stores an entry before passing it to the sinks, so a sink that reads Entries()
 * already finds it there.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <utility>

namespace engine {

namespace {
struct LogState {
    std::vector<LogEntry> entries;
    std::vector<std::pair<int, Log::Sink>> sinks;
    int nextSink = 1;
};
LogState& State() {
    static LogState state;
    return state;
}
// Keeps memory bounded in long runs; tests read far fewer entries.
constexpr size_t kMaxEntries = 10000;
}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "info";
}

void Log::Write(LogLevel level, const std::string& text, bool forUser) {
    LogState& s = State();
    LogEntry entry{level, text, forUser};
    // At 10000 entries the oldest 5000 go, leaving 5001 after the push. Dropping half at once
    // means the costly shift happens once per 5000 writes, not on each one.
    if (s.entries.size() >= kMaxEntries) s.entries.erase(s.entries.begin(), s.entries.begin() + kMaxEntries / 2);
    s.entries.push_back(entry);
    auto sinks = s.sinks;  // a sink may remove itself
    for (auto& [id, sink] : sinks) sink(entry);
}

const std::vector<LogEntry>& Log::Entries() { return State().entries; }

size_t Log::Count(LogLevel level) {
    const auto& e = State().entries;
    return static_cast<size_t>(std::count_if(e.begin(), e.end(), [&](const LogEntry& x) { return x.level == level; }));
}

void Log::Clear() { State().entries.clear(); }

int Log::AddSink(Sink sink) {
    LogState& s = State();
    s.sinks.emplace_back(s.nextSink, std::move(sink));
    // The id just stored is returned and the counter moves on, so removing a sink does not free
    // its id for reuse.
    return s.nextSink++;
}

void Log::RemoveSink(int id) {
    auto& sinks = State().sinks;
    std::erase_if(sinks, [&](const auto& p) { return p.first == id; });
}

}  // namespace engine
