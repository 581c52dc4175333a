#pragma once
// Small value types shared by the renderer's frame description and its resources.

#include <cstdint>
#include <string>

#include <glm/glm.hpp>

namespace engine::render {

using Rgba = glm::vec4;

// Axis-aligned rectangle in pixels, origin bottom-left, y up.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
    bool Contains(glm::vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    bool operator==(const Rect&) const = default;
};

// Handles are an index plus a generation, so a handle to a destroyed resource reads as invalid.
struct MeshHandle {
    std::uint32_t index = 0, generation = 0;
    bool Valid() const { return generation != 0; }
    bool operator==(const MeshHandle&) const = default;
};
struct TextureHandle {
    std::uint32_t index = 0, generation = 0;
    bool Valid() const { return generation != 0; }
    bool operator==(const TextureHandle&) const = default;
};
struct FontHandle {
    std::uint32_t index = 0, generation = 0;
    bool Valid() const { return generation != 0; }
    bool operator==(const FontHandle&) const = default;
};

// A value or the reason it could not be made.
template <class T>
struct Result {
    T value{};
    std::string error;
    bool Ok() const { return error.empty(); }
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

}  // namespace engine::render
