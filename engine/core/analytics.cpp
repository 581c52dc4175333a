/*
 * Builds a JSON report for the start or end of a game and passes it to Send, which keeps it in
 * memory, echoes it to the trace and, given a data directory, appends it to a file. A file that
 * cannot be opened loses only the stored line.
 */
#include "engine/core/analytics.h"

#include <chrono>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/trace.h"

namespace engine {

Analytics::Analytics(std::string dataDir, Trace& trace) : trace_(trace) {
    if (!dataDir.empty()) path_ = dataDir + "/analytics.jsonl";
}

void Analytics::GameStarted(const std::optional<std::string>& level) {
    nlohmann::json r{{"report", "started"}};
    if (level) r["level"] = *level;
    Send(std::move(r));
}

void Analytics::GameFinished(bool completed, float score, const std::optional<std::string>& level,
                             const std::optional<std::map<std::string, std::string>>& extra) {
    nlohmann::json r{{"report", "finished"}, {"completed", completed}, {"score", score}};
    if (level) r["level"] = *level;
    if (extra) r["properties"] = *extra;
    Send(std::move(r));
}

void Analytics::Send(nlohmann::json report) {
    reports_.push_back(report);
    trace_.Emit("analytics", report);
    if (path_.empty()) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch()).count();
    // Added after the memory copy and the trace, so only the stored line carries the time, in
    // milliseconds since the Unix epoch.
    report["timestamp"] = ms;
    std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary | std::ios::app);
    if (!file) file.open(path_, std::ios::out | std::ios::binary | std::ios::app);
    if (!file) {
        if (!warned_) Log::UserWarning("analytics reports not stored: cannot open " + path_);
        warned_ = true;
        return;
    }
    // A run killed during an append leaves a torn last line: start on a fresh one.
    std::string text = report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    file.seekg(0, std::ios::end);
    // An empty file has no last byte to step back to. In one ending with "}", the new text gets a
    // newline in front.
    if (file.tellg() > 0) {
        file.seekg(-1, std::ios::end);
        char last = '\n';
        if (file.get(last) && last != '\n') text.insert(text.begin(), '\n');
    }
    // A failed seek or read leaves error bits set, and the write below would then do nothing.
    file.clear();
    file << text;
    file.flush();
}

}  // namespace engine
