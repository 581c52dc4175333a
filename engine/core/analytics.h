#pragma once
// The analytics service: game-started and game-finished reports, appended as
// JSON lines to analytics.jsonl in the data directory and echoed to the trace.
// The file holds whole lines only: a report goes in one write, one that a full
// disk cuts short is taken out again, and a torn last line (a run killed while
// appending) is cut before the next report. A report that is not stored is said
// once a run on standard error.

#include <map>
#include <optional>
#include <string>
#include <vector>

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
    bool warned_ = false;  // a store that cannot be written is reported once a run
};

}  // namespace engine
