#pragma once
// RGBA8 images on the CPU, rows top-down, read from and written to PNG files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/gtc/type_precision.hpp>

#include "engine/render/render_types.h"

namespace engine::render {

// The pixels of a picture in memory, decoded from a file or read back from a frame (the
// user interface's `ui::Image` is the component that shows one).
struct Bitmap {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, first row is the top

    glm::u8vec4 At(int x, int y) const;  // y counts from the top row
};

// Rows of RGBA8 pixels somewhere in memory, top row first: `top` points at the top row and
// `stride` bytes lead from a row to the one below (negative for a buffer stored bottom-up, as GL
// and OSMesa keep theirs), so a picture is written where it lies, without a copy.
struct PixelRows {
    const std::uint8_t* top = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0, height = 0;

    const std::uint8_t* Row(int y) const { return top + stride * y; }
};

// Reads PNG (or any format stb_image knows) as RGBA8; the error names the file and reason.
Result<Bitmap> LoadImage(const std::string& path);
// Writes the image as PNG; empty on success, else the reason naming the file.
std::string WritePng(const Bitmap& image, const std::string& path);
std::string WritePng(const PixelRows& rows, const std::string& path);

}  // namespace engine::render
