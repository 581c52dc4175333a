#include "engine/core/json_file.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace engine {

namespace {

// How deep lists and objects nest, outside strings; stops counting past `limit`.
int NestingDepth(const std::string& text, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) --depth;
    }
    return deepest;
}

}  // namespace

bool ParseJsonText(const std::string& text, nlohmann::json& out, std::string* error, const std::string& file) {
    if (NestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth) {
        if (error) *error = file + ": not valid JSON (lists and objects nest deeper than " + std::to_string(kMaxJsonDepth) + " levels)";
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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": " + kind + " not found";
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    return ParseJsonText(buffer.str(), out, error, path);
}

}  // namespace engine
