#pragma once
// Integer settings stored under the data directory, kept across runs. A write
// goes to a temporary file of its own (named by process and count) that is
// flushed to disk and then renamed over the old one, so a crash mid-write leaves
// the old values readable and two games saving at once never mix their files.
// A file that does not parse, or is no regular file, reads as absent: it is
// moved aside for inspection and a warning is logged.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace engine {

class Settings {
public:
    // `dataDir` empty keeps the settings in memory only (tests, no disk).
    explicit Settings(std::string dataDir = "");

    std::optional<int32_t> GetInt(const std::string& key) const;
    int32_t GetInt(const std::string& key, int32_t fallback) const;
    bool HasKey(const std::string& key) const { return values_.count(key) > 0; }
    // Stores at once; false (and an error in the log) when the disk write failed.
    bool SetInt(const std::string& key, int32_t value);
    void DeleteKey(const std::string& key);

    const std::string& path() const { return path_; }
    // Called with every stored change (the trace shows them).
    std::function<void(const std::string&, int32_t)> onChange;
    // Test hook: runs after the temporary file is on disk, before the rename.
    std::function<void()> beforeRename;

    // The default data directory: $XDG_DATA_HOME/tether or ~/.local/share/tether.
    static std::string DefaultDataDir();

private:
    void Load();
    bool Save();
    // Removes temporary files of saves whose process is gone (killed before the rename).
    void RemoveStaleTemporaryFiles() const;

    std::string path_;
    std::map<std::string, int32_t> values_;
};

// Makes a directory and its parents; false with a reason when it cannot.
bool MakeDirectories(const std::string& path, std::string* error = nullptr);

}  // namespace engine
