#pragma once
// Keeps the data directory's files (the stored setting and the analytics log) in the
// page's storage. The engine writes them as on the desktop, into the in-memory file system
// (settings.json through a temporary file and a rename); after every frame the files that
// changed are copied whole into localStorage, which replaces a value in one synchronous
// step, and at start the stored copies are written back before the engine reads them. The
// analytics log only grows: what it gained is added to the stored log's end, so two tabs keep
// each other's reports.

#include <sys/types.h>
#include <string>
#include <vector>

namespace app {

class WebStorage {
public:
    // `dataDir`: the in-memory folder the engine uses; `prefix`: the storage keys' prefix.
    WebStorage(std::string dataDir, std::string prefix);

    // Writes the stored copies into the data folder (made if missing).
    void Restore();
    // Copies every file that changed since the last call into storage, and drops the stored
    // copy of a file that is gone (moved aside as unreadable).
    void Persist();

private:
    struct Kept {
        std::string name;
        ino_t inode = 0;
        off_t size = -1;
        long long mtime = 0;
        bool failed = false;  // the last copy was refused (reported once)
        bool grows = false;   // appended to only: new lines go to the stored copy's end
        std::string stored;   // what this page last put in storage (or found there)
    };

    std::string dataDir_;
    std::string prefix_;
    std::vector<Kept> files_;
};

}  // namespace app
