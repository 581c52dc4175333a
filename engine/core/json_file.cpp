#include "engine/core/json_file.h"

#include <fstream>
#include <sstream>

namespace engine {

bool ReadJsonFile(const std::string& path, nlohmann::json& out, std::string* error, const std::string& kind) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": " + kind + " not found";
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    try {
        out = nlohmann::json::parse(buffer.str());
    } catch (const nlohmann::json::parse_error& e) {
        if (error) *error = path + ": not valid JSON (" + e.what() + ")";
        return false;
    }
    return true;
}

}  // namespace engine
