#include "engine/render/image.h"

#include <gtest/gtest.h>

namespace engine::render {
namespace {

TEST(ImageTest, PngRoundTripKeepsSizeAndPixels) {
    Image image;
    image.width = 3;
    image.height = 2;
    for (int i = 0; i < 6; ++i) image.rgba.insert(image.rgba.end(), {std::uint8_t(40 * i), 7, std::uint8_t(255 - i), 200});
    const std::string path = ::testing::TempDir() + "roundtrip.png";
    ASSERT_EQ(WritePng(image, path), "");
    const Result<Image> back = LoadImage(path);
    ASSERT_TRUE(back.Ok()) << back.error;
    EXPECT_EQ(back.value.width, 3);
    EXPECT_EQ(back.value.height, 2);
    EXPECT_EQ(back.value.rgba, image.rgba);
    EXPECT_EQ(back.value.At(2, 1), glm::u8vec4(200, 7, 250, 200));
}

// A picture of the size the screenshots have, with flat areas and noise, comes back byte for byte
// (the encoder deflates it in one stream of several megabytes).
TEST(ImageTest, ScreenSizedPngRoundTripKeepsEveryPixel) {
    Image image;
    image.width = 1080;
    image.height = 1920;
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    std::uint32_t noise = 12345;
    for (size_t i = 0; i < image.rgba.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const bool flat = (i / 4 / 1080) % 200 < 150;
        image.rgba[i] = flat ? std::uint8_t(30 + i % 4) : std::uint8_t(noise >> 24);
    }
    const std::string path = ::testing::TempDir() + "screen.png";
    ASSERT_EQ(WritePng(image, path), "");
    const Result<Image> back = LoadImage(path);
    ASSERT_TRUE(back.Ok()) << back.error;
    EXPECT_EQ(back.value.width, image.width);
    EXPECT_EQ(back.value.height, image.height);
    EXPECT_TRUE(back.value.rgba == image.rgba);
}

TEST(ImageTest, BadImagesAreRefusedWithTheReason) {
    Image empty;
    EXPECT_EQ(WritePng(empty, "/tmp/x.png"), "cannot write '/tmp/x.png': image is 0 x 0");
    Image short_;
    short_.width = short_.height = 2;
    short_.rgba.assign(3, 0);
    EXPECT_EQ(WritePng(short_, "/tmp/x.png"), "cannot write '/tmp/x.png': 3 bytes for a 2 x 2 RGBA image");
    Image fine;
    fine.width = fine.height = 1;
    fine.rgba.assign(4, 0);
    EXPECT_EQ(WritePng(fine, "/nonexistent/dir/x.png"), "cannot write '/nonexistent/dir/x.png': the file could not be created");
    const Result<Image> missing = LoadImage("/nonexistent/x.png");
    EXPECT_FALSE(missing.Ok());
    EXPECT_EQ(missing.error.rfind("cannot read image '/nonexistent/x.png': ", 0), 0u) << missing.error;
}

}  // namespace
}  // namespace engine::render
