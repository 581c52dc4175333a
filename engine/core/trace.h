#pragma once
// The JSON-lines trace: one object per line with the frame, the game time and
// the event kind, followed by the event's own fields. Off unless opened.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

class Trace {
public:
    Trace() = default;
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // "-" writes to standard output; returns false with a reason when the file cannot be opened.
    bool Open(const std::string& path, std::string* error = nullptr);
    void Close();
    bool enabled() const { return out_ != nullptr || keepInMemory_; }

    // Tests keep the events in memory instead of (or as well as) writing them.
    void KeepInMemory(bool keep) { keepInMemory_ = keep; }
    const std::vector<nlohmann::json>& events() const { return events_; }
    std::vector<nlohmann::json> EventsOf(const std::string& kind) const;
    void ClearEvents() { events_.clear(); }

    void SetClock(std::function<int64_t()> frame, std::function<double()> time);
    void Emit(const std::string& event, nlohmann::json fields = nlohmann::json::object());

private:
    FILE* out_ = nullptr;
    bool ownsFile_ = false;
    bool keepInMemory_ = false;
    std::vector<nlohmann::json> events_;
    std::function<int64_t()> frame_;
    std::function<double()> time_;
};

}  // namespace engine
