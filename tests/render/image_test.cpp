/*
 * Writes bitmaps as PNG, reads them back and demands the same bytes, for tiny, screen-sized and
 * oddly sized pictures and for rows stored upside down. Writing reports through a string that is
 * empty on success; loading returns a Result. The noise comes from fixed seeds, so each run tests
 * the same pixels.
 */
#include "engine/render/image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace engine::render {
namespace {

// Reads raw bytes without newline translation. A file that does not open gives an empty vector, so
// two failed reads would compare equal; the caller first asserts that both writes succeeded.
std::vector<char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImageTest, PngRoundTripKeepsSizeAndPixels) {
    Bitmap image;
    image.width = 3;
    image.height = 2;
    for (int i = 0; i < 6; ++i)
        image.rgba.insert(image.rgba.end(), {std::uint8_t(40 * i), 7, std::uint8_t(255 - i), 200});
    const std::string path = ::testing::TempDir() + "roundtrip.png";
    ASSERT_EQ(WritePng(image, path), "");
    const Result<Bitmap> back = LoadImage(path);
    ASSERT_TRUE(back.Ok()) << back.error;
    EXPECT_EQ(back.value.width, 3);
    EXPECT_EQ(back.value.height, 2);
    EXPECT_EQ(back.value.rgba, image.rgba);
    // Column 2 of row 1 is pixel 1 * 3 + 2 = 5: 40 * 5 = 200, 7, 255 - 5 = 250, alpha 200. The
    // partial alpha must not have been multiplied into the colour.
    EXPECT_EQ(back.value.At(2, 1), glm::u8vec4(200, 7, 250, 200));
}

// A picture of the size the screenshots have, with flat areas and noise, comes back byte for byte
// (the encoder deflates it in one stream of several megabytes).
TEST(ImageTest, ScreenSizedPngRoundTripKeepsEveryPixel) {
    Bitmap image;
    image.width = 1080;
    image.height = 1920;
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    std::uint32_t noise = 12345;
    for (size_t i = 0; i < image.rgba.size(); ++i) {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on each platform.
        // The top byte is used below because the low bits of such a generator repeat quickly.
        noise = noise * 1664525u + 1013904223u;
        // i / 4 / 1080 is the row: of every 200 rows the first 150 are flat and the next 50 noise,
        // so the compressor meets both easy and hard data.
        const bool flat = (i / 4 / 1080) % 200 < 150;
        image.rgba[i] = flat ? std::uint8_t(30 + i % 4) : std::uint8_t(noise >> 24);
    }
    const std::string path = ::testing::TempDir() + "screen.png";
    ASSERT_EQ(WritePng(image, path), "");
    const Result<Bitmap> back = LoadImage(path);
    ASSERT_TRUE(back.Ok()) << back.error;
    EXPECT_EQ(back.value.width, image.width);
    EXPECT_EQ(back.value.height, image.height);
    EXPECT_TRUE(back.value.rgba == image.rgba);
}

// The encoder deflates strips of rows on several threads: pictures of one row, of a strip and a
// row, of whole strips and of ragged ones come back byte for byte, and the same picture always
// gives the same file.
TEST(ImageTest, EveryStripLayoutRoundTripsAndEncodesTheSameEachTime) {
    // Heights lie around 128 and its multiples: 127, 128 and 129, then 256 = 2 * 128 and 1000 = 7
    // * 128 + 104.
    for (glm::ivec2 size : {glm::ivec2(1, 1), glm::ivec2(5, 127), glm::ivec2(7, 128), glm::ivec2(7, 129),
                            glm::ivec2(33, 256), glm::ivec2(64, 1000)}) {
        Bitmap image;
        image.width = size.x;
        image.height = size.y;
        image.rgba.resize(static_cast<size_t>(size.x) * size.y * 4);
        std::uint32_t noise = 777u + static_cast<std::uint32_t>(size.y);
        for (size_t i = 0; i < image.rgba.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            // Rows 0, 3, 6 and so on are noise; the others hold a short repeating pattern.
            image.rgba[i] = (i / 4 / static_cast<size_t>(size.x)) % 3 ? std::uint8_t(i % 7) : std::uint8_t(noise >> 24);
        }
        const std::string path = ::testing::TempDir() + "strips.png", again = ::testing::TempDir() + "strips_again.png";
        ASSERT_EQ(WritePng(image, path), "");
        ASSERT_EQ(WritePng(image, again), "");
        const Result<Bitmap> back = LoadImage(path);
        ASSERT_TRUE(back.Ok()) << size.x << " x " << size.y << ": " << back.error;
        EXPECT_EQ(back.value.width, size.x);
        EXPECT_EQ(back.value.height, size.y);
        EXPECT_TRUE(back.value.rgba == image.rgba) << size.x << " x " << size.y;
        EXPECT_TRUE(ReadFile(path) == ReadFile(again)) << size.x << " x " << size.y;
    }
}

// Rows stored bottom-up (as GL keeps them) are written top row first.
TEST(ImageTest, BottomUpRowsAreWrittenTopRowFirst) {
    const int width = 2, height = 300;
    std::vector<std::uint8_t> bottomUp(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)  // y counts from the bottom row
        for (int x = 0; x < width * 4; ++x) bottomUp[static_cast<size_t>(y * width * 4 + x)] = std::uint8_t(y + x);
    // Signed, because the stride handed to WritePng is negative: it starts at the last stored row
    // and steps back 8 bytes a row.
    const std::ptrdiff_t row = width * 4;
    const std::string path = ::testing::TempDir() + "bottom_up.png";
    ASSERT_EQ(WritePng(PixelRows{bottomUp.data() + row * (height - 1), -row, width, height}, path), "");
    const Result<Bitmap> back = LoadImage(path);
    ASSERT_TRUE(back.Ok()) << back.error;
    // The bytes wrap at 256: the top row is y = 299, so its first byte is 299 - 256 = 43 and the
    // pixel is (43, 44, 45, 46).
    EXPECT_EQ(back.value.At(0, 0), glm::u8vec4(std::uint8_t(height - 1), std::uint8_t(height), std::uint8_t(height + 1),
                                               std::uint8_t(height + 2)));
    EXPECT_EQ(back.value.At(1, height - 1), glm::u8vec4(4, 5, 6, 7));
}

TEST(ImageTest, BadImagesAreRefusedWithTheReason) {
    Bitmap empty;
    EXPECT_EQ(WritePng(empty, "/tmp/x.png"), "cannot write '/tmp/x.png': image is 0 x 0");
    Bitmap short_;
    short_.width = short_.height = 2;
    // A 2 x 2 RGBA image needs 16 bytes; the size check must catch the 3 before the encoder reads
    // past them.
    short_.rgba.assign(3, 0);
    EXPECT_EQ(WritePng(short_, "/tmp/x.png"), "cannot write '/tmp/x.png': 3 bytes for a 2 x 2 RGBA image");
    Bitmap fine;
    fine.width = fine.height = 1;
    fine.rgba.assign(4, 0);
    EXPECT_EQ(WritePng(fine, "/nonexistent/dir/x.png"),
              "cannot write '/nonexistent/dir/x.png': the file could not be created");
    const Result<Bitmap> missing = LoadImage("/nonexistent/x.png");
    EXPECT_FALSE(missing.Ok());
    EXPECT_EQ(missing.error.rfind("cannot read image '/nonexistent/x.png': ", 0), 0u) << missing.error;
}

}  // namespace
}  // namespace engine::render
