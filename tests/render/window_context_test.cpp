#include "engine/render/window_context.h"

#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

namespace engine::render {
namespace {

// A window cannot be tested without a display; what can be tested is that its absence is a
// clear error rather than a crash.
TEST(WindowContextTest, MissingOpenGlWindowSupportIsAClearError) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    try {
        WindowContext window;
        ADD_FAILURE() << "the dummy video driver gave an OpenGL window";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("WindowContext: ", 0), 0u) << e.what();
    }
    unsetenv("SDL_VIDEODRIVER");
}

TEST(WindowContextTest, RefusesAnEmptyWindow) {
    WindowSettings settings;
    settings.size = {0, 960};
    try {
        WindowContext window(settings);
        ADD_FAILURE() << "an empty window was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "WindowContext: window size 0 x 960 must be positive");
    }
}

}  // namespace
}  // namespace engine::render
