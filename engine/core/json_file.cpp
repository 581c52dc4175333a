#include "engine/core/json_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

// How deep lists and objects nest, outside strings; stops counting past `limit`.
int NestingDepth(const std::string& text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return deepest;
}

// What a file that is not a regular one is, as a message names it.
std::string KindOfSpecialFile(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

}  // namespace

std::string NotARegularFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "not found";
    return S_ISREG(info.st_mode) ? "" : KindOfSpecialFile(info.st_mode);
}

namespace {

ReadFailure Refuse(ReadFailure why, std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return why;
}

}  // namespace

ReadFailure ReadFileBounded(const std::string& path, size_t maxBytes, std::string& out, std::string* error,
                            const std::string& kind) {
    out.clear();
    const std::string what = path + ": " + kind;
    const auto unreadable = [&](int code) {
        if (code == ENOENT || code == ENOTDIR || code == ENAMETOOLONG)
            return Refuse(ReadFailure::kMissing, error, what + " not found");
        return Refuse(ReadFailure::kUnreadable, error, what + " cannot be read (" + std::strerror(code) + ")");
    };
    const auto notRegular = [&](mode_t mode) {
        return Refuse(ReadFailure::kNotRegular, error, what + " is " + KindOfSpecialFile(mode) + ", not a file");
    };
    const auto tooBig = [&] {
        return Refuse(ReadFailure::kTooBig, error, what + " is larger than " + std::to_string(maxBytes) + " bytes");
    };
    // A named pipe would block the open and a device the read: look before opening, then
    // open without waiting and look again at what was opened (the path may have changed).
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return unreadable(errno);
    if (!S_ISREG(info.st_mode)) return notRegular(info.st_mode);
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) return tooBig();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return unreadable(errno);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return notRegular(info.st_mode);
    }
    // Read to one byte past the bound: a file that grew since it was looked at is refused too.
    out.resize(std::min<size_t>(static_cast<size_t>(info.st_size), maxBytes) + 1);
    size_t have = 0;
    for (;;) {
        if (have == out.size()) {
            if (have > maxBytes) break;
            out.resize(std::min(maxBytes + 1, std::max<size_t>(have * 2, 4096)));
        }
        const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            out.clear();
            return unreadable(code);
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    if (have > maxBytes) {
        out.clear();
        return tooBig();
    }
    out.resize(have);
    return ReadFailure::kNone;
}

bool ParseJsonText(const std::string& text, nlohmann::json& out, std::string* error, const std::string& file) {
    if (NestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth) {
        if (error)
            *error = file + ": not valid JSON (lists and objects nest deeper than " + std::to_string(kMaxJsonDepth) +
                     " levels)";
        return false;
    }
    try {
        out = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {  // parse errors, numbers beyond a double
        // The parser quotes the bytes it stopped at; they may be no valid UTF-8, which
        // the messages keep as they are (the summary line and the trace replace them).
        if (error) *error = file + ": not valid JSON (" + e.what() + ")";
        return false;
    }
    return true;
}

bool ReadJsonFile(const std::string& path, nlohmann::json& out, std::string* error, const std::string& kind) {
    std::string text;
    if (ReadFileBounded(path, kMaxJsonFileBytes, text, error, kind) != ReadFailure::kNone) return false;
    return ParseJsonText(text, out, error, path);
}

}  // namespace engine
