#include "engine/core/settings.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/core/json_file.h"
#include "engine/core/log.h"

namespace engine {

namespace fs = std::filesystem;

bool MakeDirectories(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // An error code alone is not failure: if the path is a directory after all, the goal is met.
    if (ec && !fs::is_directory(path)) {
        if (error) *error = "cannot create directory " + path + ": " + ec.message();
        return false;
    }
    return true;
}

// A variable that is set but empty counts as unset. With neither available, the result is relative
// to the working directory.
std::string Settings::DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/tether";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/tether";
    return ".tether";
}

Settings::Settings(std::string dataDir) {
    if (dataDir.empty()) return;
    path_ = dataDir + "/settings.json";
    Load();
}

void Settings::Load() {
    RemoveStaleTemporaryFiles();
    std::string text, problem;
    const ReadFailure read = ReadFileBounded(path_, kMaxJsonFileBytes, text, &problem, "settings file");
    if (read == ReadFailure::kMissing) return;  // no file yet: every key absent
    try {
        // A named pipe, a device or a file too big to be ours is moved aside like a garbled one.
        if (read != ReadFailure::kNone) throw std::runtime_error(problem);
        nlohmann::json doc;
        if (!ParseJsonText(text, doc, &problem, path_)) throw std::runtime_error(problem);
        if (!doc.is_object()) throw std::runtime_error("not a JSON object");
        for (auto& [key, v] : doc.items()) {
            if (!v.is_number_integer()) throw std::runtime_error("value of \"" + key + "\" is not an integer");
            // A number past int64's range is unsigned: read as int64 it would wrap (2^64 - 1 to -1).
            const bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= INT32_MAX
                                                     : v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX;
            if (!fits) throw std::runtime_error("value of \"" + key + "\" is out of range");
            values_[key] = static_cast<int32_t>(v.get<int64_t>());
        }
        return;
    } catch (const std::exception& e) {
        problem = e.what();
    }
    values_.clear();
    const auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string aside = path_ + ".corrupt-" + std::to_string(stamp);
    std::error_code ec;
    fs::rename(path_, aside, ec);
    Log::UserWarning("settings file " + path_ + " is unreadable (" + problem + "); read as empty" +
                     (ec ? std::string() : ", kept as " + aside));
}

void Settings::RemoveStaleTemporaryFiles() const {
    // A save killed between its write and its rename leaves its temporary file; once the
    // process that wrote it is gone, nothing will rename it. One that names this process is
    // an earlier one's whose number came round again (saves run on the main thread, so none
    // of ours is in flight while the settings load).
    const fs::path file(path_);
    const std::string prefix = file.filename().string() + ".tmp.";
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        const bool gone = pid == ::getpid() || (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        if (gone) ::unlink(it->path().c_str());
    }
}

// Lets a caller tell an absent key from a stored 0.
std::optional<int32_t> Settings::GetInt(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

int32_t Settings::GetInt(const std::string& key, int32_t fallback) const { return GetInt(key).value_or(fallback); }

// The map changes before the disk does, so after a failed save GetInt returns the new value,
// onChange still fires, and the next successful save writes it too.
bool Settings::SetInt(const std::string& key, int32_t value) {
    values_[key] = value;
    const bool ok = Save();
    if (onChange) onChange(key, value);
    return ok;
}

void Settings::DeleteKey(const std::string& key) {
    // Removing an absent key costs no disk write.
    if (values_.erase(key)) Save();
}

bool Settings::Save() {
    if (path_.empty()) return true;
    std::string error;
    const std::string dir = fs::path(path_).parent_path().string();
    if (!dir.empty() && !MakeDirectories(dir, &error)) {
        Log::Write(LogLevel::Error, "settings not stored: " + error, true);
        return false;
    }
    nlohmann::json doc = nlohmann::json::object();
    for (auto& [k, v] : values_) doc[k] = v;
    const std::string text = doc.dump(2) + "\n";
    // A temporary file of this writer's own: two games on one data folder (or two
    // saves of one) never write into each other's file, so the last complete save wins.
    static std::atomic<uint64_t> saves{0};
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = path_ + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++saves);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;  // a name left by a killed save is passed over
    }
    if (fd < 0) {
        Log::Write(LogLevel::Error, "settings not stored: cannot write " + tmp + ": " + std::strerror(errno), true);
        return false;
    }
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Log::Write(LogLevel::Error, "settings not stored: write to " + tmp + " failed: " + std::strerror(errno),
                       true);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        written += static_cast<size_t>(n);
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced) {
        Log::Write(LogLevel::Error, "settings not stored: cannot flush " + tmp + ": " + std::strerror(errno), true);
        ::unlink(tmp.c_str());
        return false;
    }
    if (beforeRename) beforeRename();
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
        Log::Write(LogLevel::Error, "settings not stored: cannot rename " + tmp + ": " + std::strerror(errno), true);
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace engine
