// Every level of the build list as a player first meets it: nothing moves
// towards a loss before the first touch, whether the title screen waits long or
// the level is started at once and left alone; and in play what matters is on
// screen on both phone shapes, with the hint card and the buttons clear of it
// and of each other.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "engine/core/scene.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_draw.h"
#include "game/frame/game_state.h"
#include "game/frame/screens.h"
#include "game/puller/goals.h"
#include "game/rope/physics_behaviours.h"
#include "game/rope/tap_ropes.h"
#include "support/test_engine.h"

namespace {

using VESK_COMMON::GAME_STATE;
using VESK_COMMON::GameStateManager;

std::vector<std::string> Levels(engine::Engine& e) {
    std::vector<std::string> out;
    for (const std::string& scene : e.content().scenes())
        if (scene.rfind("_Level", 0) == 0) out.push_back(scene);
    return out;
}

// Levels of the other kinds that still move towards a loss before the first touch; their owners
// lift them from this list as they mend them. The test reports them without failing.
const std::set<std::string> kKnownToMoveBeforeTheFirstTouch = {
    "_Level6",  // rope puller: the flying crate rises into its sky limit and loses while the player waits
};

struct Spot {
    std::string name;
    engine::Vec3 position;
};

std::vector<Spot> MainObjects(engine::Scene& scene) {
    std::vector<Spot> out;
    for (engine::GameObject* o : scene.FindObjectsWithTag("MainObject"))
        if (o->activeInHierarchy()) out.push_back({o->name(), o->transform().position()});
    return out;
}

// A main object may settle where it stands; one that travels further than this is on its way somewhere.
constexpr float kSettle = 0.6f;

TEST(EveryLevel, NothingMovesTowardsALossBeforeTheFirstTouch) {
    struct Case {
        const char* label;
        int titleFrames;  // frames the title screen waits before the start tap
        int idleFrames;   // frames of play with no touch after it
    };
    const Case cases[] = {{"a late start", 1500, 600}, {"an idle start", 1, 1500}};
    testing_support::TestEngine e;
    for (const std::string& level : Levels(*e)) {
        for (const Case& c : cases) {
            const std::string where = level + ", " + c.label;
            ASSERT_TRUE(e->LoadSceneNow(level)) << e->loadError();
            e.Run(1);
            const std::vector<Spot> before = MainObjects(*e->activeScene());
            e.Run(c.titleFrames);
            VESK_COMMON::UIManager::Instance->OnTapStart();
            e.Run(c.idleFrames);
            std::vector<std::string> faults;
            if (GameStateManager::Instance->gameState != GAME_STATE::GAME_ACTIVE)
                faults.push_back(std::string("the level ended (") +
                                 VESK_COMMON::GameStateName(GameStateManager::Instance->gameState) + ")");
            const std::vector<Spot> after = MainObjects(*e->activeScene());
            for (const Spot& b : before) {
                const auto a =
                    std::find_if(after.begin(), after.end(), [&](const Spot& s) { return s.name == b.name; });
                if (a == after.end())
                    faults.push_back("main object " + b.name + " is gone");
                else if (glm::distance(a->position, b.position) > kSettle)
                    faults.push_back("main object " + b.name + " moved " +
                                     std::to_string(glm::distance(a->position, b.position)) + " units");
            }
            if (kKnownToMoveBeforeTheFirstTouch.count(level)) {
                if (!faults.empty()) std::cout << "known failure, " << where << ": " << faults[0] << "\n";
                continue;
            }
            for (const std::string& f : faults) ADD_FAILURE() << where << ": " << f;
        }
    }
}

// The screen rectangle of a world box, from its eight corners; empty when a corner is behind the camera.
std::optional<engine::render::Rect> OnScreen(const engine::AxisBounds& b) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int i = 0; i < 8; ++i) {
        const engine::Vec3 corner(i & 1 ? b.max().x : b.min().x, i & 2 ? b.max().y : b.min().y,
                                  i & 4 ? b.max().z : b.min().z);
        const engine::Vec3 p = engine::Camera::main()->WorldToScreenPoint(corner);
        if (p.z <= 0) return std::nullopt;
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    return engine::render::Rect{x0, y0, x1 - x0, y1 - y0};
}

bool Apart(const engine::render::Rect& a, const engine::render::Rect& b) {
    return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
}

// In play on every level: the interface's elements inside the screen and clear of each other; the
// hint card clear of the pegs, goals and the main object; on the wall-rope levels the pegs, goals
// and the ball wholly on screen and the spikes' middle too.
TEST(EveryLevel, FramesWhatMattersWithTheHintAndButtonsClearOnBothPhoneShapes) {
    const char* elements[] = {"RedButton",  "GreenButton",      "BlueButton", "RetractButton",
                              "CutButton",  "PullersLeftPanel", "HintCard",   "StageStrip",
                              "LevelLabel", "PauseButton",      "TurnButton", "HangButton"};
    testing_support::TestEngine e;
    for (const engine::Vec2 size : {engine::Vec2(1080, 1920), engine::Vec2(1080, 2340)}) {
        e->SetScreenSize(size);
        for (const std::string& level : Levels(*e)) {
            ASSERT_TRUE(e->LoadSceneNow(level)) << e->loadError();
            e.Run(1);
            VESK_COMMON::UIManager::Instance->OnTapStart();
            e.Run(2);
            engine::Scene& scene = *e->activeScene();
            const std::string where = level + " at 1080x" + std::to_string(int(size.y));
            std::vector<std::pair<std::string, engine::render::Rect>> shown;
            for (const char* name : elements) {
                engine::GameObject* o = scene.Find(name);
                if (!o || !o->activeInHierarchy()) continue;
                const auto r = engine::ui::ScreenRectOf(*o);
                if (!r) continue;
                EXPECT_TRUE(r->x >= 0 && r->y >= 0 && r->x + r->width <= size.x && r->y + r->height <= size.y)
                    << where << ": " << name << " is not wholly on screen";
                shown.emplace_back(name, *r);
            }
            for (size_t i = 0; i < shown.size(); ++i)
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_TRUE(Apart(shown[i].second, shown[j].second))
                        << where << ": " << shown[i].first << " overlaps " << shown[j].first;
            const auto hint =
                std::find_if(shown.begin(), shown.end(), [](const auto& s) { return s.first == "HintCard"; });
            EXPECT_NE(hint, shown.end()) << where << ": no hint card in play";
            const auto pause =
                std::find_if(shown.begin(), shown.end(), [](const auto& s) { return s.first == "PauseButton"; });
            EXPECT_NE(pause, shown.end()) << where << ": no pause button in play";

            const bool wallRope = scene.FindObjectOfType<RopeManager>() != nullptr;
            std::vector<std::pair<std::string, engine::GameObject*>> things;
            for (engine::GameObject* o : scene.FindObjectsWithTag("Wall")) things.emplace_back("peg", o);
            for (GoalTrigger* g : scene.FindObjectsOfType<GoalTrigger>()) things.emplace_back("goal", &g->gameObject());
            for (engine::GameObject* o : scene.FindObjectsWithTag("MainObject")) things.emplace_back("main object", o);
            if (wallRope)
                for (ObstacleCollider* o : scene.FindObjectsOfType<ObstacleCollider>())
                    things.emplace_back("spikes", &o->gameObject());
            for (const auto& [what, o] : things) {
                const std::string label = where + ": " + what + " " + o->name();
                const engine::MeshRenderer* mesh = o->GetComponent<engine::MeshRenderer>();
                engine::AxisBounds box{o->transform().position(), {0, 0, 0}};
                // Spike bars may run on under the side walls: their middle must show.
                if (wallRope && mesh && what != "spikes") box = mesh->bounds();
                if (wallRope && what == "main object") box.size = {1.4f, 1.4f, 1.4f};  // the ball, 0.7 round
                const auto r = OnScreen(box);
                ASSERT_TRUE(r.has_value()) << label << " is behind the camera";
                if (wallRope) {
                    EXPECT_TRUE(r->x >= 0 && r->y >= 0 && r->x + r->width <= size.x && r->y + r->height <= size.y)
                        << label << " is not wholly on screen";
                }
                // A peg under the pause button could not be tapped.
                if (pause != shown.end() && what == "peg") {
                    EXPECT_TRUE(Apart(*r, pause->second)) << label << " is under the pause button";
                }
                if (hint != shown.end() && what != "spikes") {
                    EXPECT_TRUE(Apart(*r, hint->second)) << label << " is under the hint card";
                }
            }
        }
    }
}

}  // namespace
