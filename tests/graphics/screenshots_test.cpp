/*
 * Runs the whole game headless with pictures switched on and checks the files, the exit status and
 * the text on standard error. Each test makes its own temporary folder, and ShotOptions fills it
 * with a copy of the content plus a scene called Shot. The tests then change single options or put
 * an obstacle in the way before RunHeadless. A folder that cannot be made ends the run with an
 * error, while a single picture that cannot be written only ends the pictures.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/runner.h"
#include "app/screenshots.h"
#include "engine/render/image.h"
#include "graphics_fixture.h"

namespace fs = std::filesystem;

namespace {

using graphics_testing::Bytes;
using graphics_testing::Near;

// A copy of the game's content with one more scene: a camera and a red cube.
std::string ContentWithShotScene(const std::string& dir) {
    // Copying keeps the test scene out of the real content folder. Existing files are not
    // overwritten, so a second call with the same dir would throw.
    fs::copy(TETHER_CONTENT_DIR, dir + "/content", fs::copy_options::recursive);
    const nlohmann::json scene = {
        {"objects",
         {graphics_testing::CameraObject(),
          {{"id", "cube"},
           {"name", "Cube"},
           {"components", {{{"type", "MeshRenderer"}, {"color", {1, 0, 0, 1}}, {"unlit", true}}}}}}}};
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // game reads it. Its name has to match the scene chosen in ShotOptions.
    std::ofstream(dir + "/content/scenes/Shot.json") << scene.dump();
    return dir + "/content";
}

// Does more than fill in options: it also writes the content folder under dir. Seven frames with a
// picture every third give frames 3 and 6, and the run ends on a frame that gets none.
app::Options ShotOptions(const std::string& dir) {
    app::Options o;
    o.headless = true;
    o.scene = "Shot";
    o.contentDir = ContentWithShotScene(dir);
    o.dataDir = dir + "/data";
    o.size = {90, 160};
    o.frames = 7;
    o.every = 3;
    o.screenshotDir = dir + "/shots";
    return o;
}

TEST(Screenshots, AHeadlessRunWritesEveryKthFrameAtTheScreenSize) {
    const std::string dir = testing_support::TempDir("shots");
    const app::RunResult r = app::RunHeadless(ShotOptions(dir));
    ASSERT_EQ(r.exitStatus, 0) << r.error;
    EXPECT_EQ(r.frames, 7);
    std::vector<std::string> names;
    for (const auto& f : fs::directory_iterator(dir + "/shots")) names.push_back(f.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame_000003.png", "frame_000006.png"}));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto image = engine::render::LoadImage(dir + "/shots/" + name);
        ASSERT_TRUE(image.Ok()) << image.error;
        EXPECT_EQ(image.value.width, 90);
        EXPECT_EQ(image.value.height, 160);
        // The detour over four ints drops alpha. The centre shows the red cube, and the pixel near
        // the corner the blue background.
        EXPECT_TRUE(Near(glm::ivec3(glm::ivec4(image.value.At(45, 80))), Bytes(1, 0, 0)));
        EXPECT_TRUE(Near(glm::ivec3(glm::ivec4(image.value.At(1, 1))), Bytes(0, 0, 1)));
    }
}

// With --profile the run says what its pictures cost: one line per part after the frame phases.
TEST(Screenshots, TheProfileReportsWhatThePicturesCost) {
    const std::string dir = testing_support::TempDir("shots-profile");
    app::Options o = ShotOptions(dir);
    o.profile = true;
    testing::internal::CaptureStderr();
    const app::RunResult r = app::RunHeadless(o);
    // Capturing ends before the first assertion, so a failure message is not swallowed.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(r.exitStatus, 0) << r.error;
    const size_t shots = err.find("screenshots: 2 pictures of 90x160, ms per picture (median, worst)\n");
    ASSERT_NE(shots, std::string::npos) << err;
    // If the profile line were missing, find would return npos, the largest value, and this check
    // would fail too.
    EXPECT_LT(err.find("profile: 7 frames"), shots) << err;
    // The search starts at the screenshots line, so a like-named part in the frame profile above
    // it cannot match.
    for (const char* part : {"\n  draw ", "\n  write PNG ", "\n  picture "})
        EXPECT_NE(err.find(part, shots), std::string::npos) << part << " in " << err;
}

TEST(Screenshots, AFolderThatCannotBeMadeStopsTheRunWithStatusTwo) {
    const std::string dir = testing_support::TempDir("shots-bad");
    app::Options o = ShotOptions(dir);
    std::ofstream(dir + "/plain-file") << "x";
    // A plain file stands where a parent folder is needed. Unlike missing permissions, this also
    // stops a run with full rights.
    o.screenshotDir = dir + "/plain-file/shots";
    const app::RunResult r = app::RunHeadless(o);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_NE(r.error.find("--screenshot"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("plain-file"), std::string::npos) << r.error;
}

// A picture that cannot be written (a full disk, a folder in its place) stops the pictures,
// not the run, and the player reads why on standard error: the missing pictures are not silent.
TEST(Screenshots, APictureThatCannotBeWrittenIsSaidOnStandardError) {
    const std::string dir = testing_support::TempDir("shots-unwritable");
    app::Options o = ShotOptions(dir);
    // A folder already has the first picture's name, so writing that file must fail although the
    // folder around it is fine.
    fs::create_directories(dir + "/shots/frame_000003.png");
    testing::internal::CaptureStderr();
    const app::RunResult r = app::RunHeadless(o);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.exitStatus, 0) << r.error;
    EXPECT_EQ(r.frames, 7);
    EXPECT_NE(err.find("tether: error: screenshots stop: "), std::string::npos) << err;
    EXPECT_NE(err.find("frame_000003.png"), std::string::npos) << err;
    // Frame 6 could have been written, so its absence shows that the first failure stops the later
    // pictures.
    EXPECT_FALSE(fs::exists(dir + "/shots/frame_000006.png"));
}

// Six digits are the least, not the most: a longer number is written in full rather than cut.
TEST(Screenshots, FileNamesCountFramesWithSixDigits) {
    EXPECT_EQ(app::ScreenshotRecorder::FileName(3), "frame_000003.png");
    EXPECT_EQ(app::ScreenshotRecorder::FileName(123456), "frame_123456.png");
    EXPECT_EQ(app::ScreenshotRecorder::FileName(1234567), "frame_1234567.png");
}

}  // namespace
