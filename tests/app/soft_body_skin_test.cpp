// The soft body's drawn surface against the solids of the shipped wall-rope levels.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "app/runner.h"
#include "app/session.h"
#include "engine/core/scene.h"
#include "particles/components/skinned_renderer.h"
#include "support/test_engine.h"

namespace {

// The body's particles never end inside a collider, but its mesh lies a little outside them
// (inflate 0.1) and between them: pressed onto the ledge or a wall the mesh showed up to 0.053
// units inside it on these runs (0.067 in the basket's back wall in the soak). Now no drawn
// vertex is inside one.
TEST(SoftBodySkin, TheDrawnBallNeverShowsInsideASolid) {
    const struct {
        const char* scene;
        const char* replay;
        int frames;
    } cases[] = {{"_Level4", "_Level4.win.json", 420},
                 {"_Level8", "_Level8.cut-ledge.json", 420},
                 {"_Level12", "_Level12.win.json", 700}};
    for (const auto& c : cases) {
        app::Options o;
        o.headless = true;
        o.scene = c.scene;
        o.replay = std::string(TETHER_FIXTURE_DIR) + "/../replays/" + c.replay;
        o.dataDir = testing_support::TempDir(std::string("skin-") + c.scene) + "/data";
        app::Session session(o, c.frames);
        ASSERT_TRUE(session.Start()) << c.replay;
        float deepest = 0;
        int drawnFrames = 0;
        while (session.Frame(1.0f / 60.0f)) {
            engine::Scene* scene = session.engine().activeScene();
            if (!scene) continue;
            for (engine::SkinnedParticleRenderer* skin : scene->FindObjectsOfType<engine::SkinnedParticleRenderer>()) {
                if (skin->drawnVertices().empty()) continue;
                ++drawnFrames;
                deepest = std::max(deepest, skin->DeepestDrawnPenetration());
            }
        }
        session.Finish();
        EXPECT_GT(drawnFrames, c.frames / 2) << c.replay;
        EXPECT_LT(deepest, 1e-4f) << c.replay;
    }
}

}  // namespace
