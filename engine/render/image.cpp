#include "engine/render/image.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>

// zlib writes the PNG files; a build without it (the browser's, which writes no screenshots)
// falls back to stb_image_write.
#if __has_include(<zlib.h>)
#include <zlib.h>
#define TETHER_PNG_WITH_ZLIB 1
#else
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#endif

#include <cstdio>
#include <cstring>
#include <memory>

namespace engine::render {

namespace {

#ifdef TETHER_PNG_WITH_ZLIB
void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A PNG chunk: length, type, data, CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data, size_t size) {
    PutBigEndian(out, static_cast<std::uint32_t>(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    PutBigEndian(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(size + 4))));
}

// The image as PNG bytes, deflated at zlib's fastest level with no row filter: measured on game
// frames at 1080 x 1920, that takes about 23 ms and gives files as small as a thorough
// compressor's (flat game pictures compress well either way), where stb_image_write took about
// 180 ms; the "up" and "sub" filters and run-length matching cost more and gave larger files.
bool EncodePng(const Image& image, std::vector<std::uint8_t>& out) {
    const size_t row = static_cast<size_t>(image.width) * 4;
    std::vector<std::uint8_t> filtered((row + 1) * static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* dst = filtered.data() + static_cast<size_t>(y) * (row + 1);
        dst[0] = 0;  // filter type "none"
        std::memcpy(dst + 1, image.rgba.data() + static_cast<size_t>(y) * row, row);
    }
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    std::vector<std::uint8_t> compressed(deflateBound(&z, static_cast<uLong>(filtered.size())));
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    z.next_out = compressed.data();
    z.avail_out = static_cast<uInt>(compressed.size());
    const int status = deflate(&z, Z_FINISH);
    const size_t size = z.total_out;
    deflateEnd(&z);
    if (status != Z_STREAM_END) return false;

    static const std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    out.assign(kSignature, kSignature + 8);
    std::vector<std::uint8_t> header;
    PutBigEndian(header, static_cast<std::uint32_t>(image.width));
    PutBigEndian(header, static_cast<std::uint32_t>(image.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    PutChunk(out, "IHDR", header.data(), header.size());
    PutChunk(out, "IDAT", compressed.data(), size);
    PutChunk(out, "IEND", nullptr, 0);
    return true;
}
#else
bool EncodePng(const Image& image, std::vector<std::uint8_t>& out) {
    out.clear();
    auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
        bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    return stbi_write_png_to_func(append, &out, image.width, image.height, 4, image.rgba.data(), image.width * 4) != 0;
}
#endif

}  // namespace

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
    std::vector<std::uint8_t> png;
    if (!EncodePng(image, png)) return "cannot write '" + path + "': the image could not be compressed";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return "cannot write '" + path + "': the file could not be created";
    if (std::fwrite(png.data(), 1, png.size(), file.get()) != png.size() || std::fflush(file.get()) != 0)
        return "cannot write '" + path + "': the disk refused the data";
    return {};
}

}  // namespace engine::render
