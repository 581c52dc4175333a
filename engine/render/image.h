#pragma once
// RGBA8 images on the CPU, rows top-down, read from and written to PNG files.

#include <cstdint>
#include <string>
#include <vector>

#include <glm/gtc/type_precision.hpp>

#include "engine/render/render_types.h"

namespace engine::render {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, first row is the top

    glm::u8vec4 At(int x, int y) const;  // y counts from the top row
};

// Reads PNG (or any format stb_image knows) as RGBA8; the error names the file and reason.
Result<Image> LoadImage(const std::string& path);
// Writes the image as PNG; empty on success, else the reason naming the file.
std::string WritePng(const Image& image, const std::string& path);

}  // namespace engine::render
