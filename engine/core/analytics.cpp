#include "engine/core/analytics.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/log.h"
#include "engine/core/trace.h"

namespace engine {

namespace {

// How far back from the end a torn last line is looked for: a report is a few hundred bytes.
constexpr off_t kTornTailSearch = 64 * 1024;

// Cuts a last line that has no newline (a run killed or a disk filled mid-append) so
// the file holds whole lines only; returns the size it leaves. When no line end is
// near the end (the text is not our reports), the file stays and `fresh` asks for
// the next line to start on a line of its own.
off_t CutTornTail(int fd, off_t size, bool& fresh) {
    fresh = false;
    char last = '\n';
    if (size == 0 || ::pread(fd, &last, 1, size - 1) != 1 || last == '\n') return size;
    char buffer[4096];
    for (off_t end = size; end > 0 && size - end < kTornTailSearch;) {
        const off_t begin = std::max<off_t>(0, end - static_cast<off_t>(sizeof buffer));
        const ssize_t n = ::pread(fd, buffer, static_cast<size_t>(end - begin), begin);
        if (n != end - begin) break;
        for (ssize_t i = n - 1; i >= 0; --i)
            if (buffer[i] == '\n') return ::ftruncate(fd, begin + i + 1) == 0 ? begin + i + 1 : (fresh = true, size);
        if (begin == 0) return ::ftruncate(fd, 0) == 0 ? 0 : (fresh = true, size);
        end = begin;
    }
    fresh = true;
    return size;
}

// Appends `line` (ending in a newline) as one write; false with the reason when it
// is not stored whole.
bool AppendLine(const std::string& path, const std::string& line, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // Without waiting: a named pipe in the report's place would block the game.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot open " + path + ": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(path + " is not a regular file");
    }
    bool fresh = false;
    const off_t before = CutTornTail(fd, info.st_size, fresh);
    const std::string text = fresh ? "\n" + line : line;
    // One write for the whole line; a short one (a full disk) is cut off again at once.
    ssize_t n = -1;
    do n = ::write(fd, text.data(), text.size());
    while (n < 0 && errno == EINTR);
    const int code = errno;
    bool ok = n == static_cast<ssize_t>(text.size());
    std::string why;
    if (!ok) {
        why = n < 0 ? "write to " + path + " failed: " + std::strerror(code)
                    : "write to " + path + " cut short (" + std::to_string(n) + " of " + std::to_string(text.size()) +
                          " bytes; the disk may be full)";
        if (n > 0 && ::ftruncate(fd, before) != 0) why += " (the torn line is cut at the next report)";
    }
    ::close(fd);
    return ok || fail(why);
}

}  // namespace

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
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    report["timestamp"] = ms;
    const std::string line = report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::string problem;
    if (!AppendLine(path_, line, &problem)) {
        if (!warned_) Log::UserWarning("analytics reports not stored: " + problem);
        warned_ = true;
    }
}

}  // namespace engine
