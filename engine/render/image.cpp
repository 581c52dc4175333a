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

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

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

// Rows per independently deflated strip. The strips depend on the picture alone (never on the
// number of threads), so the same picture always gives the same file.
constexpr int kStripRows = 128;

// One strip of rows, each behind its filter byte "none", as raw deflate data that ends on a byte
// boundary: a sync flush (an empty stored block) closes every strip but the last, which carries
// the final block. Each strip starts with an empty window, so the strips compress on several
// threads at once and the concatenation is one valid deflate stream, as pigz makes them.
struct Strip {
    int firstRow = 0, rows = 0;
    bool last = false;
    std::vector<std::uint8_t> deflated;
    uLong adler = 1;  // adler-32 of the strip's filtered bytes
    bool ok = false;
};

void DeflateStrip(const PixelRows& image, Strip& strip) {
    const size_t row = static_cast<size_t>(image.width) * 4;
    std::vector<std::uint8_t> filtered((row + 1) * static_cast<size_t>(strip.rows));
    for (int y = 0; y < strip.rows; ++y) {
        std::uint8_t* dst = filtered.data() + static_cast<size_t>(y) * (row + 1);
        dst[0] = 0;  // filter type "none"
        std::memcpy(dst + 1, image.Row(strip.firstRow + y), row);
    }
    strip.adler = adler32(1, filtered.data(), static_cast<uInt>(filtered.size()));
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return;
    // Room for the worst case plus the closing flush's few bytes.
    strip.deflated.resize(deflateBound(&z, static_cast<uLong>(filtered.size())) + 16);
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    z.next_out = strip.deflated.data();
    z.avail_out = static_cast<uInt>(strip.deflated.size());
    const int status = deflate(&z, strip.last ? Z_FINISH : Z_SYNC_FLUSH);
    strip.ok = strip.last ? status == Z_STREAM_END : status == Z_OK && z.avail_in == 0 && z.avail_out > 0;
    strip.deflated.resize(z.total_out);
    deflateEnd(&z);
}

// The image as PNG bytes, deflated at zlib's fastest level with no row filter: flat game pictures
// compress as well as with a thorough compressor's settings (the "up" and "sub" filters and
// run-length matching cost more and gave larger files). The strips deflate on up to 8 threads:
// about 6 ms at 1080 x 1920 where one stream took about 40 ms (and stb_image_write 180 ms).
bool EncodePng(const PixelRows& image, std::vector<std::uint8_t>& out) {
    std::vector<Strip> strips;
    for (int y = 0; y < image.height; y += kStripRows)
        strips.push_back({y, std::min(kStripRows, image.height - y), y + kStripRows >= image.height, {}, 1, false});
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < strips.size(); i = next++) DeflateStrip(image, strips[i]);
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < std::min<size_t>(threads, strips.size()); ++t) helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers) t.join();

    // The zlib stream: header (deflate, 32 KB window, fastest level), the strips, adler-32 of all.
    std::vector<std::uint8_t> stream = {0x78, 0x01};
    uLong adler = 1;
    for (const Strip& s : strips) {
        if (!s.ok) return false;
        stream.insert(stream.end(), s.deflated.begin(), s.deflated.end());
        adler =
            adler32_combine(adler, s.adler, static_cast<z_off_t>((static_cast<size_t>(image.width) * 4 + 1) * s.rows));
    }
    PutBigEndian(stream, static_cast<std::uint32_t>(adler));

    static const std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    out.assign(kSignature, kSignature + 8);
    std::vector<std::uint8_t> header;
    PutBigEndian(header, static_cast<std::uint32_t>(image.width));
    PutBigEndian(header, static_cast<std::uint32_t>(image.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    PutChunk(out, "IHDR", header.data(), header.size());
    PutChunk(out, "IDAT", stream.data(), stream.size());
    PutChunk(out, "IEND", nullptr, 0);
    return true;
}
#else
bool EncodePng(const PixelRows& image, std::vector<std::uint8_t>& out) {
    out.clear();
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < image.height; ++y) rows.insert(rows.end(), image.Row(y), image.Row(y) + image.width * 4);
    auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
        bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    return stbi_write_png_to_func(append, &out, image.width, image.height, 4, rows.data(), image.width * 4) != 0;
}
#endif

}  // namespace

glm::u8vec4 Bitmap::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return glm::u8vec4(0);
    const std::uint8_t* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

Result<Bitmap> LoadImage(const std::string& path) {
    Result<Bitmap> result;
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

std::string WritePng(const Bitmap& image, const std::string& path) {
    if (image.width > 0 && image.height > 0 && image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
        return "cannot write '" + path + "': " + std::to_string(image.rgba.size()) + " bytes for a " +
               std::to_string(image.width) + " x " + std::to_string(image.height) + " RGBA image";
    return WritePng(
        PixelRows{image.rgba.data(), static_cast<std::ptrdiff_t>(image.width) * 4, image.width, image.height}, path);
}

std::string WritePng(const PixelRows& rows, const std::string& path) {
    if (rows.width <= 0 || rows.height <= 0 || rows.top == nullptr)
        return "cannot write '" + path + "': image is " + std::to_string(rows.width) + " x " +
               std::to_string(rows.height);
    std::vector<std::uint8_t> png;
    if (!EncodePng(rows, png)) return "cannot write '" + path + "': the image could not be compressed";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return "cannot write '" + path + "': the file could not be created";
    if (std::fwrite(png.data(), 1, png.size(), file.get()) != png.size() || std::fflush(file.get()) != 0)
        return "cannot write '" + path + "': the disk refused the data";
    return {};
}

}  // namespace engine::render
