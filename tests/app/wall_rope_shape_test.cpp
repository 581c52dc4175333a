// How the wall rope lies while it reels the ball in, played on the shipped levels.

#include <algorithm>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "app/runner.h"
#include "app/session.h"
#include "game/rope/tap_ropes.h"
#include "particles/components/actors.h"
#include "support/test_engine.h"

namespace {

struct ShapeOverRun {
    int framesWithRope = 0;
    int framesBent = 0;  // frames where the rope's bend changed side along it
    int mostInflections = 0;
    int worstFrame = -1;
};

// A rope is laid straight from the tapped point on the peg's face to the body, standing still;
// for its first frames it is bent where the pin takes its first particle to the peg's underside
// and, on a swinging body, where the body drags its end along. Those frames are not measured.
constexpr int kSettleFrames = 20;
// On a body at rest (the first rope of a level) the bend at the pin is gone after 15.
constexpr int kSettleFramesAtRest = 15;

// Plays `replay` on `scene` and measures the listed wall ropes on frames first..last, each rope
// from `settle` frames after it was built.
ShapeOverRun PlayAndMeasure(const std::string& scene, const std::string& replay, int first, int last, int settle) {
    app::Options o;
    o.headless = true;
    o.scene = scene;
    o.replay = std::string(TETHER_FIXTURE_DIR) + "/../replays/" + replay;
    o.dataDir = testing_support::TempDir("rope-shape-" + scene) + "/data";
    app::Session session(o, last + 1);
    ShapeOverRun out;
    std::map<const engine::RopeActor*, int> built;  // each rope's first frame
    if (!session.Start()) return out;
    for (int frame = 1; session.Frame(1.0f / 60.0f) && frame <= last; ++frame) {
        const RopeManager* ropes = RopeManager::Instance.Get();
        if (!ropes) continue;
        for (const auto& listed : ropes->ropes) {
            if (!listed.Get()) continue;
            if (frame - built.emplace(listed.Get(), frame).first->second < settle || frame < first) continue;
            const RopeShape shape = MeasureRopeShape(*listed.Get());
            ++out.framesWithRope;
            out.framesBent += shape.inflections > 0;
            if (shape.inflections > out.mostInflections) {
                out.mostInflections = shape.inflections;
                out.worstFrame = frame;
            }
        }
    }
    session.Finish();
    return out;
}

// _Level0's win: the rope is built at frame 74 and reels the ball off the ledge and up to the
// goal; from frame 90 to 150 it sags in one curve, never an S (undamped, it was bent both ways
// on 59 of these 61 frames, up to 6 times along its length).
TEST(WallRopeShape, TheReelingRopeOfTheTutorialWinNeverBendsIntoAnS) {
    const ShapeOverRun run = PlayAndMeasure("_Level0", "_Level0.win.json", 90, 150, kSettleFramesAtRest);
    ASSERT_EQ(run.framesWithRope, 61) << "the replay no longer builds its rope by frame 70";
    EXPECT_EQ(run.framesBent, 0) << "most inflections " << run.mostInflections << " at frame " << run.worstFrame;
}

// The same on the other wall-rope levels' wins, while a rope is listed: never bent into waves
// (two or more changes of side), and an S on few frames. (Undamped, _Level4's rope was bent on
// 65 of 88 frames and _Level12's on 151 of 427, both up to 3 times along their length.)
TEST(WallRopeShape, OnEveryWallRopeWinTheRopeNeverWaves) {
    const struct {
        const char* scene;
        const char* replay;
        int frames;
    } cases[] = {{"_Level4", "_Level4.win.json", 330}, {"_Level12", "_Level12.win.json", 560}};
    for (const auto& c : cases) {
        const ShapeOverRun run = PlayAndMeasure(c.scene, c.replay, 1, c.frames, kSettleFrames);
        ASSERT_GT(run.framesWithRope, 60) << c.replay;
        EXPECT_LE(run.mostInflections, 1) << c.replay << ": at frame " << run.worstFrame;
        EXPECT_LE(run.framesBent * 10, run.framesWithRope)
            << c.replay << ": bent on " << run.framesBent << " of " << run.framesWithRope << " frames";
    }
}

}  // namespace
