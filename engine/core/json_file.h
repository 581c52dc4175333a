#pragma once
// Reading a JSON document from disk, with the errors that content loaders report.

#include <string>

#include <nlohmann/json.hpp>

namespace engine {

// Parses the file at `path`; false with "<path>: <kind> not found" or
// "<path>: not valid JSON (...)" in `error`.
bool ReadJsonFile(const std::string& path, nlohmann::json& out, std::string* error, const std::string& kind = "file");

}  // namespace engine
