#pragma once
// Reading a JSON document from disk, with the errors that content loaders report.

#include <string>

#include <nlohmann/json.hpp>

namespace engine {

// Lists and objects nest at most this deep in any file the game reads: deeper
// documents are refused before parsing, so nothing that walks them (copies,
// comparisons, messages) can run out of stack.
constexpr int kMaxJsonDepth = 64;

// Parses the file at `path`; false with "<path>: <kind> not found" or
// "<path>: not valid JSON (...)" in `error`.
bool ReadJsonFile(const std::string& path, nlohmann::json& out, std::string* error, const std::string& kind = "file");
// Parses text read from `file` (named in messages) with the same checks.
bool ParseJsonText(const std::string& text, nlohmann::json& out, std::string* error, const std::string& file);

}  // namespace engine
