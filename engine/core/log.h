#pragma once
// The engine's log: info, warnings and errors, kept in memory for tests and
// handed to listeners (the trace, standard error).

#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

struct LogEntry {
    LogLevel level;
    std::string text;
    // The person running the game must see it (the runner prints it on standard error too).
    bool forUser = false;
};

class Log {
public:
    using Sink = std::function<void(const LogEntry&)>;

    static void Info(const std::string& text) { Write(LogLevel::Info, text); }
    static void Warning(const std::string& text) { Write(LogLevel::Warning, text); }
    static void Error(const std::string& text) { Write(LogLevel::Error, text); }
    // Warnings about the player's own files and folders (a settings file moved aside,
    // a data directory that cannot be written): shown on standard error as well.
    static void UserWarning(const std::string& text) { Write(LogLevel::Warning, text, true); }
    static void Write(LogLevel level, const std::string& text, bool forUser = false);

    // The entries written since the last Clear (tests read them).
    static const std::vector<LogEntry>& Entries();
    static size_t Count(LogLevel level);
    static void Clear();

    // Sinks see every entry as it is written; the returned id removes them.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
};

}  // namespace engine
