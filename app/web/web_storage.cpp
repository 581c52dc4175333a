#include "app/web/web_storage.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

#include "engine/core/log.h"
#include "engine/core/settings.h"

extern "C" {
char* tether_storage_get(const char* key);
int tether_storage_set(const char* key, const char* value, char* error, int errorSize);
int tether_storage_append(const char* key, const char* tail, char* error, int errorSize);
void tether_storage_remove(const char* key);
}

namespace app {

WebStorage::WebStorage(std::string dataDir, std::string prefix)
    : dataDir_(std::move(dataDir)), prefix_(std::move(prefix)) {
    for (const char* name : {"settings.json", "analytics.jsonl"}) {
        Kept file;
        file.name = name;
        file.grows = file.name == "analytics.jsonl";
        files_.push_back(file);
    }
}

void WebStorage::Restore() {
    std::string error;
    if (!engine::MakeDirectories(dataDir_, &error)) {
        engine::Log::Error("browser storage: " + error);
        return;
    }
    for (Kept& file : files_) {
        char* value = tether_storage_get((prefix_ + file.name).c_str());
        if (!value) continue;
        std::ofstream(dataDir_ + "/" + file.name, std::ios::binary) << value;
        file.stored = value;
        std::free(value);
    }
    // What was restored is already in storage: only later changes are copied.
    for (Kept& file : files_) {
        struct stat info {};
        if (::stat((dataDir_ + "/" + file.name).c_str(), &info) != 0) continue;
        file.inode = info.st_ino;
        file.size = info.st_size;
        file.mtime = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    }
}

void WebStorage::Persist() {
    for (Kept& file : files_) {
        const std::string path = dataDir_ + "/" + file.name;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            // Gone: the engine moved a file that did not read aside. The stored copy goes too,
            // so that the next visit does not restore it and start from it again.
            if (file.size >= 0) tether_storage_remove((prefix_ + file.name).c_str());
            Kept fresh;
            fresh.name = file.name;
            fresh.grows = file.grows;
            file = fresh;
            continue;
        }
        const long long mtime = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
        if (info.st_ino == file.inode && info.st_size == file.size && mtime == file.mtime) continue;
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        file.inode = info.st_ino;
        file.size = info.st_size;
        file.mtime = mtime;
        char error[256] = "";
        const std::string key = prefix_ + file.name;
        const bool appended =
            file.grows && text.size() >= file.stored.size() && text.compare(0, file.stored.size(), file.stored) == 0;
        const bool kept =
            appended ? tether_storage_append(key.c_str(), text.c_str() + file.stored.size(), error, sizeof error)
                     : tether_storage_set(key.c_str(), text.c_str(), error, sizeof error);
        if (kept) file.stored = text;
        // A refused copy stays in memory for this visit, as a failed disk write does on the
        // desktop; it is tried again at the file's next change.
        if (!kept && !file.failed) engine::Log::Error("browser storage: " + file.name + " not kept (" + error + ")");
        file.failed = !kept;
    }
}

}  // namespace app
