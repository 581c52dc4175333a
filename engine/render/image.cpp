#include "engine/render/image.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace engine::render {

glm::u8vec4 Image::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return glm::u8vec4(0);
    const std::uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

Result<Image> LoadImage(const std::string& path) {
    Result<Image> result;
    int width = 0, height = 0, channels = 0;
    stbi_uc* data = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (data == nullptr) {
        result.error = "cannot read image '" + path + "': " + stbi_failure_reason();
        return result;
    }
    result.value.width = width;
    result.value.height = height;
    result.value.rgba.assign(data, data + static_cast<size_t>(width) * height * 4);
    stbi_image_free(data);
    return result;
}

std::string WritePng(const Image& image, const std::string& path) {
    if (image.width <= 0 || image.height <= 0)
        return "cannot write '" + path + "': image is " + std::to_string(image.width) + " x " +
               std::to_string(image.height);
    if (image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
        return "cannot write '" + path + "': " + std::to_string(image.rgba.size()) + " bytes for a " +
               std::to_string(image.width) + " x " + std::to_string(image.height) + " RGBA image";
    if (stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) == 0)
        return "cannot write '" + path + "': the file could not be created";
    return {};
}

}  // namespace engine::render
