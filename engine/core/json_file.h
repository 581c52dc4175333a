#pragma once
// Reading a JSON document from disk, with the errors that content loaders report.

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

// Lists and objects nest at most this deep in any file the game reads: deeper
// documents are refused before parsing, so nothing that walks them (copies,
// comparisons, messages) can run out of stack.
constexpr int kMaxJsonDepth = 64;

// Content files, replays and the stored settings are text of a few kilobytes (a
// level is some 30 KB): a file larger than this is refused before it is read, so
// a link to /dev/zero or a runaway file cannot take the memory.
constexpr size_t kMaxJsonFileBytes = size_t{4} << 20;

// Why a file was not read.
enum class ReadFailure { kNone, kMissing, kNotRegular, kTooBig, kUnreadable };

// Reads the whole regular file at `path` into `out`. Anything else (a named pipe,
// a device, a folder) is refused without waiting on it, and so is a file of more
// than `maxBytes`; the message names the file: "<path>: <kind> not found", "...
// is a named pipe, not a file", "... is larger than N bytes", "... cannot be read (...)".
ReadFailure ReadFileBounded(const std::string& path, size_t maxBytes, std::string& out, std::string* error,
                            const std::string& kind = "file");

// "" when `path` is a regular file; else what it is, as the messages say it: "not
// found", "a named pipe", "a device", "a folder", "a socket", "a special file".
// Looks without opening, so nothing blocks.
std::string NotARegularFile(const std::string& path);

// Parses the file at `path` (read as ReadFileBounded does, at most kMaxJsonFileBytes);
// false with the reader's message or "<path>: not valid JSON (...)" in `error`.
bool ReadJsonFile(const std::string& path, nlohmann::json& out, std::string* error, const std::string& kind = "file");
// Parses text read from `file` (named in messages) with the same checks.
bool ParseJsonText(const std::string& text, nlohmann::json& out, std::string* error, const std::string& file);

}  // namespace engine
