#pragma once
// The analytics service: game-started and game-finished reports, appended as
// JSON lines to analytics.jsonl in the data directory and echoed to the trace.

#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

class Trace;

class Analytics {
public:
    // `dataDir` empty records nothing on disk.
    Analytics(std::string dataDir, Trace& trace);

    void GameStarted(const std::optional<std::string>& level = std::nullopt);
    void GameFinished(bool completed, float score, const std::optional<std::string>& level = std::nullopt,
                      const std::optional<std::map<std::string, std::string>>& extra = std::nullopt);

    const std::string& path() const { return path_; }
    // Every report sent in this run, oldest first.
    const std::vector<nlohmann::json>& reports() const { return reports_; }

private:
    void Send(nlohmann::json report);

    std::string path_;
    Trace& trace_;
    std::vector<nlohmann::json> reports_;
    bool warned_ = false;  // a store that cannot be opened is reported once a run
};

}  // namespace engine
