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
