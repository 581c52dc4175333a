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
    report["timestamp"] = ms;
    std::ofstream out(path_, std::ios::app);
    if (!out) {
        Log::Warning("analytics report not stored: cannot open " + path_);
        return;
    }
    out << report.dump() << '\n';
}

}  // namespace engine
