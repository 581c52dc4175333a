/*
 * Turns events into JSON lines for a file or standard output, and can keep them in memory too.
 * Open chooses the stream, SetClock supplies the functions that stamp each line, and Emit drops
 * events while neither output is on.
 */
#include "engine/core/trace.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace engine {

Trace::~Trace() { Close(); }

bool Trace::Open(const std::string& path, std::string* error) {
    Close();
    if (path == "-") {
        out_ = stdout;
        ownsFile_ = false;
        return true;
    }
    out_ = std::fopen(path.c_str(), "w");
    if (!out_) {
        if (error) *error = "cannot open trace file " + path + ": " + std::strerror(errno);
        return false;
    }
    ownsFile_ = true;
    return true;
}

void Trace::Close() {
    // Standard output belongs to the process, so it is flushed but left open.
    if (out_ && ownsFile_)
        std::fclose(out_);
    else if (out_)
        std::fflush(out_);
    out_ = nullptr;
    ownsFile_ = false;
}

std::vector<nlohmann::json> Trace::EventsOf(const std::string& kind) const {
    std::vector<nlohmann::json> out;
    for (const auto& e : events_)
        if (e.value("event", "") == kind) out.push_back(e);
    return out;
}

void Trace::SetClock(std::function<int64_t()> frame, std::function<double()> time) {
    frame_ = std::move(frame);
    time_ = std::move(time);
}

void Trace::Emit(const std::string& event, nlohmann::json fields) {
    if (!enabled()) return;
    nlohmann::ordered_json line;
    line["frame"] = frame_ ? frame_() : 0;
    // Rounded to four decimals, so 1.23456 is written as 1.2346. Without a clock the stamp is 0.
    line["time"] = time_ ? std::round(time_() * 1e4) / 1e4 : 0.0;
    line["event"] = event;
    for (auto& [k, v] : fields.items()) line[k] = v;
    if (keepInMemory_) events_.push_back(nlohmann::json(line));
    if (out_) {
        // Invalid UTF-8 in a string is replaced; the default handler would throw.
        const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::fputs(text.c_str(), out_);
        std::fputc('\n', out_);
    }
}

}  // namespace engine
