// The random-input soak: plays every level of the build list (or the ones named)
// for a number of frames with seeded random taps, drags, holds, button presses
// and keys, by pointer and by finger, as a restless player would. It fails when
// a run stops with an error, when any object or particle holds a NaN or an
// infinity, when a soft body stretches beyond kMaxSoftBodyStretch of its rest
// radius (an explosion), or when memory keeps growing. Each level's line reports
// "contactDepth", the deepest any particle went into a static collider at the end of
// a frame, in particle radii (particles::Solver::DeepestStaticPenetration), the same for soft
// bodies' and cloth's particles alone ("softBodyContactDepth", "clothContactDepth"), and
// "skinDepth", the deepest a soft body's drawn surface went into one, in world units; on the
// wall-rope levels "ropeInflections", the most changes of side of a listed rope's bend
// (MeasureRopeShape), and "ropeTautSideways", the farthest a rope pulled straight lay off the
// line between its ends.
//   tether_soak [--frames N] [--seed S] [--level NAME]... [--replay FILE]
// --replay plays the file's input instead of the random player (with one --level).
// One JSON line per level, then a last line with "ok"; exit status 0 when ok.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "app/session.h"
#include "engine/camera/camera.h"
#include "engine/content/content.h"
#include "engine/content/registry.h"
#include "engine/core/scene.h"
#include "engine/ui/ui_draw.h"
#include "game/rope/tap_ropes.h"
#include "particles/components/actors.h"
#include "particles/components/skinned_renderer.h"
#include "particles/components/solver_components.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// Memory may grow while the first scenes warm caches; after that a level's run
// must stay within this much of what it used at its first check.
constexpr double kMaxGrowthMb = 64;
// The farthest a soft body's particle may get from the body's centre, in rest radii.
constexpr float kMaxSoftBodyStretch = 3;
// A rope whose ends are this share of its rest length apart or more is pulled straight.
constexpr float kTaut = 0.97f;
const char* const kButtons[] = {"StartButton",  "RedButton",     "GreenButton",  "BlueButton",
                                "CutButton",    "RetractButton", "NextButton",   "GameplayReplayButton",
                                "ReplayButton", "PauseButton",   "ResumeButton", "PauseSettingsButton",
                                "SoundToggle"};
const char* const kKeys[] = {"space", "escape", "return", "left", "right", "up", "down", "a", "r"};

double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A gesture in progress: what the finger (or pointer) does on each coming frame.
struct Gesture {
    enum class Kind { Idle, Tap, Drag, Hold, Key } kind = Kind::Idle;
    bool touch = false;  // by finger 0 instead of the pointer
    int framesLeft = 0;
    engine::Vec2 at{0, 0}, step{0, 0};
    std::string key;
};

class Player {
public:
    Player(uint64_t seed, engine::Vec2 screen) : rng_(seed), screen_(screen) {}

    void Feed(engine::Scene* scene, engine::Input& input) {
        if (g_.framesLeft > 0) {
            Continue(input);
            return;
        }
        if (g_.kind != Gesture::Kind::Idle) {
            End(input);
            return;
        }
        Begin(scene, input);
    }

private:
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    int Whole(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    engine::Vec2 Anywhere() { return {Uniform(0, screen_.x), Uniform(0, screen_.y)}; }

    void Press(engine::Input& input, engine::Vec2 p, bool down) {
        if (g_.touch)
            input.FeedTouch(0, down ? engine::TouchPhase::Began : engine::TouchPhase::Ended, p);
        else
            input.FeedPointer(down ? engine::PointerAction::Down : engine::PointerAction::Up, p);
    }

    void Begin(engine::Scene* scene, engine::Input& input) {
        g_ = Gesture{};
        const int pick = Whole(0, 99);
        if (pick < 25) return Rest(0, 45);
        g_.touch = Whole(0, 1) == 1;
        if (pick < 50 && scene) {
            // A button by name, where it is drawn (when it is shown): a tap or a hold.
            const auto at = engine::ui::ScreenCentreOf(*scene, kButtons[Whole(0, std::size(kButtons) - 1)]);
            if (!at) return Rest(0, 5);
            g_.kind = Gesture::Kind::Hold;
            g_.at = *at + engine::Vec2(Uniform(-20, 20), Uniform(-20, 20));
            g_.framesLeft = Whole(0, 1) ? Whole(1, 3) : Whole(10, 120);
        } else if (pick < 65) {
            g_.kind = Gesture::Kind::Tap;
            g_.at = Anywhere();
            g_.framesLeft = Whole(1, 4);
            // Where the scene has walls to tap (the wall-rope levels), three taps in four land on one.
            if (const auto walls = WallsOnScreen(scene); !walls.empty() && Whole(0, 3) != 0)
                g_.at = walls[static_cast<size_t>(Whole(0, static_cast<int>(walls.size()) - 1))] +
                        engine::Vec2(Uniform(-15, 15), Uniform(-15, 15));
        } else if (pick < 80) {
            g_.kind = Gesture::Kind::Drag;
            g_.at = Anywhere();
            g_.framesLeft = Whole(5, 60);
            g_.step = (Anywhere() - g_.at) / static_cast<float>(g_.framesLeft);
        } else if (pick < 92) {
            g_.kind = Gesture::Kind::Hold;
            g_.at = Anywhere();
            g_.framesLeft = Whole(20, 240);
        } else {
            g_.kind = Gesture::Kind::Key;
            g_.key = kKeys[Whole(0, std::size(kKeys) - 1)];
            g_.framesLeft = Whole(1, 30);
            input.FeedKey(g_.key, true);
            return;
        }
        Press(input, g_.at, true);
    }

    // The screen points of the scene's "Wall" objects as the main camera shows them.
    static std::vector<engine::Vec2> WallsOnScreen(engine::Scene* scene) {
        std::vector<engine::Vec2> points;
        engine::Camera* camera = engine::Camera::main();
        if (!scene || !camera) return points;
        for (engine::GameObject* wall : scene->FindObjectsWithTag("Wall")) {
            const engine::Vec3 p = camera->WorldToScreenPoint(wall->transform().position());
            points.push_back({p.x, p.y});
        }
        return points;
    }

    void Continue(engine::Input& input) {
        --g_.framesLeft;
        if (g_.kind == Gesture::Kind::Drag) {
            g_.at += g_.step;
            if (g_.touch)
                input.FeedTouch(0, engine::TouchPhase::Moved, g_.at);
            else
                input.FeedPointer(engine::PointerAction::Move, g_.at);
        } else if (g_.kind == Gesture::Kind::Hold && g_.touch) {
            input.FeedTouch(0, engine::TouchPhase::Stationary, g_.at);
        }
    }

    void End(engine::Input& input) {
        if (g_.kind == Gesture::Kind::Key)
            input.FeedKey(g_.key, false);
        else
            Press(input, g_.at, false);
        Rest(0, 30);
    }

    void Rest(int lo, int hi) {
        g_ = Gesture{};
        g_.framesLeft = Whole(lo, hi);
    }

    std::mt19937_64 rng_;
    engine::Vec2 screen_;
    Gesture g_;
};

bool Finite(engine::Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The first object or particle that is not finite, or "".
std::string FindNonFinite(engine::Scene& scene) {
    for (const auto& object : scene.objects())
        if (!Finite(object->transform().position())) return "object \"" + object->name() + "\"";
    for (engine::ParticleSolver* solver : scene.FindObjectsOfType<engine::ParticleSolver>(true))
        for (const auto& p : solver->solver().particles.positions)
            if (!Finite(p)) return "a particle of solver \"" + solver->gameObject().name() + "\"";
    return "";
}

// The deepest overlap of a particle with a static collider in the scene, in particle radii, and
// where: "actor object/particle index in collider object". With `ActorT` (SoftbodyActor,
// ClothActor) only the particles of actors of that kind count.
template <typename ActorT = void>
float ContactDepth(engine::Scene& scene, std::string* where) {
    float worst = 0;
    for (engine::ParticleSolver* solver : scene.FindObjectsOfType<engine::ParticleSolver>(true)) {
        particles::Solver::Penetration p;
        if constexpr (std::is_void_v<ActorT>) {
            p = solver->solver().DeepestStaticPenetration();
        } else {
            for (ActorT* actor : scene.FindObjectsOfType<ActorT>()) {
                const particles::Actor* core = actor->core();
                if (!actor->isLoaded() || !core || core->GetSolver() != &solver->solver()) continue;
                const particles::Solver::Penetration q = solver->solver().DeepestStaticPenetration(core->ActorId());
                if (q.depth > p.depth) p = q;
            }
        }
        if (p.depth <= worst) continue;
        worst = p.depth;
        const engine::ParticleInActor in = solver->particleToActor(p.particle);
        const engine::ParticleCollider* c = solver->ColliderAt(p.collider);
        *where = (in.actor ? in.actor->gameObject().name() : std::string("?")) + "/" + std::to_string(in.indexInActor) +
                 " in " + (c ? c->gameObject().name() : std::string("?"));
    }
    return worst;
}

// The deepest a drawn soft-body surface vertex lies inside a solid collider its particles collide
// with, in world units, and where: "body object in collider object".
float SkinDepth(engine::Scene& scene, std::string* where) {
    float worst = 0;
    for (engine::SkinnedParticleRenderer* skin : scene.FindObjectsOfType<engine::SkinnedParticleRenderer>()) {
        int collider = -1;
        const float depth = skin->DeepestDrawnPenetration(&collider);
        if (depth <= worst) continue;
        worst = depth;
        engine::ParticleActor* actor = skin->gameObject().GetComponent<engine::ParticleActor>();
        const engine::ParticleCollider* pc = actor && actor->solver() ? actor->solver()->ColliderAt(collider) : nullptr;
        *where = skin->gameObject().name() + " in " + (pc ? pc->gameObject().name() : std::string("?"));
    }
    return worst;
}

// The largest distance of a loaded soft body's particle from that body's centre, over the
// body's mean rest distance from its rest centre (1 at rest); 0 when the scene has no soft body.
float SoftBodyStretch(engine::Scene& scene) {
    float worst = 0;
    for (engine::SoftbodyActor* body : scene.FindObjectsOfType<engine::SoftbodyActor>()) {
        const particles::ParticleBlueprint* rest = body->sourceBlueprint();
        const int n = body->activeParticleCount();
        if (!body->isLoaded() || !rest || n < 1 || static_cast<int>(rest->positions.size()) != n) continue;
        engine::Vec3 restCentre(0), centre(0);
        for (int i = 0; i < n; ++i) {
            restCentre += rest->positions[static_cast<size_t>(i)];
            centre += body->GetParticlePosition(i);
        }
        restCentre /= static_cast<float>(n);
        centre /= static_cast<float>(n);
        float restRadius = 0, far = 0;
        for (int i = 0; i < n; ++i) {
            restRadius += glm::distance(rest->positions[static_cast<size_t>(i)], restCentre);
            far = std::max(far, glm::distance(body->GetParticlePosition(i), centre));
        }
        restRadius /= static_cast<float>(n);
        if (restRadius > 0) worst = std::max(worst, far / restRadius);
    }
    return worst;
}

}  // namespace

int main(int argc, char** argv) {
    int64_t frames = 3600;
    uint64_t seed = 1;
    std::vector<std::string> levels;
    std::string replay;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--frames")
            frames = std::max<int64_t>(1, std::atoll(value.c_str()));
        else if (flag == "--seed")
            seed = std::strtoull(value.c_str(), nullptr, 10);
        else if (flag == "--level")
            levels.push_back(value);
        else if (flag == "--replay")
            replay = value;
        else {
            std::cerr << "tether_soak: unknown option " << flag << "\n";
            return 2;
        }
    }
    const auto data = std::filesystem::temp_directory_path() / ("tether-soak-" + std::to_string(::getpid()));
    if (levels.empty()) {
        engine::TypeRegistry registry;
        engine::Content content(app::DefaultContentDir(), registry);
        std::string error;
        if (!content.LoadBuildList(&error)) {
            std::cerr << "tether_soak: " << error << "\n";
            return 2;
        }
        for (const auto& s : content.scenes())
            if (s.rfind("_Level", 0) == 0) levels.push_back(s);
    }

    bool ok = true;
    for (size_t l = 0; l < levels.size(); ++l) {
        app::Options o;
        o.headless = true;
        o.scene = levels[l];
        o.seed = seed + l;
        o.dataDir = (data / levels[l]).string();
        o.replay = replay;
        app::Session session(o, frames);
        Player player(seed * 1000003u + l, o.size);
        std::string fault;
        double firstMb = 0, peakMb = 0;
        float worstStretch = 0, worstDepth = 0;
        std::string depthAt, bodyDepthAt;
        float worstBodyDepth = 0;
        float worstSkinDepth = 0;
        float worstClothDepth = 0;
        std::string clothDepthAt;
        std::string skinDepthAt;
        int64_t wallRopes = 0;
        RopeShape worstShape;  // the most inflections of a listed wall rope
        std::string shapeAt;
        float worstTautSideways = 0;  // the farthest a rope pulled nearly straight lay off that line
        std::string tautAt;
        const engine::RopeActor* lastRope = nullptr;
        int64_t frame = 0;
        if (session.Start()) {
            engine::Engine& e = session.engine();
            while (true) {
                if (replay.empty()) player.Feed(e.activeScene(), e.input());
                if (!session.Frame(kFrame)) break;
                ++frame;
                // The contact figures are the level's own: after a clear the run plays on into the
                // next levels, which have lines of their own.
                if (e.activeScene() && e.activeScene()->name() == levels[l]) {
                    std::string where;
                    float depth = ContactDepth(*e.activeScene(), &where);
                    if (depth > worstDepth) {
                        worstDepth = depth;
                        depthAt = "frame " + std::to_string(frame) + ": " + where;
                    }
                    depth = SkinDepth(*e.activeScene(), &where);
                    if (depth > worstSkinDepth) {
                        worstSkinDepth = depth;
                        skinDepthAt = "frame " + std::to_string(frame) + ": " + where;
                    }
                    depth = ContactDepth<engine::SoftbodyActor>(*e.activeScene(), &where);
                    if (depth > worstBodyDepth) {
                        worstBodyDepth = depth;
                        bodyDepthAt = "frame " + std::to_string(frame) + ": " + where;
                    }
                    depth = ContactDepth<engine::ClothActor>(*e.activeScene(), &where);
                    if (depth > worstClothDepth) {
                        worstClothDepth = depth;
                        clothDepthAt = "frame " + std::to_string(frame) + ": " + where;
                    }
                }
                if (const RopeManager* ropes = RopeManager::Instance.Get();
                    ropes && e.activeScene() && e.activeScene()->name() == levels[l])
                    for (const auto& listed : ropes->ropes) {
                        const engine::RopeActor* rope = listed.Get();
                        if (!rope) continue;
                        const RopeShape shape = MeasureRopeShape(*rope);
                        if (shape.inflections > worstShape.inflections) {
                            worstShape = shape;
                            shapeAt = "frame " + std::to_string(frame);
                        }
                        if (shape.chord >= kTaut * shape.restLength && shape.sideways > worstTautSideways) {
                            worstTautSideways = shape.sideways;
                            tautAt = "frame " + std::to_string(frame);
                        }
                    }
                // A wall rope is built when the manager's last listed rope changes.
                if (const RopeManager* ropes = RopeManager::Instance.Get();
                    ropes && !ropes->ropes.empty() && ropes->ropes.back().Get() != lastRope) {
                    lastRope = ropes->ropes.back().Get();
                    ++wallRopes;
                }
                if (frame % 30 == 0 && e.activeScene()) {
                    fault = FindNonFinite(*e.activeScene());
                    if (!fault.empty()) {
                        fault = "frame " + std::to_string(frame) + ": " + fault + " is not finite";
                        break;
                    }
                    const float stretch = SoftBodyStretch(*e.activeScene());
                    worstStretch = std::max(worstStretch, stretch);
                    if (stretch > kMaxSoftBodyStretch) {
                        fault = "frame " + std::to_string(frame) + ": a soft body stretched to " +
                                std::to_string(stretch) + " rest radii";
                        break;
                    }
                }
                if (frame == std::min<int64_t>(frames, 600)) firstMb = ResidentMb();
                if (frame % 600 == 0) peakMb = std::max(peakMb, ResidentMb());
            }
        }
        const app::RunResult r = session.Finish();
        if (fault.empty() && r.exitStatus != 0) fault = "the run stopped: " + r.error;
        const double endMb = ResidentMb();
        peakMb = std::max(peakMb, endMb);
        if (fault.empty() && firstMb > 0 && peakMb - firstMb > kMaxGrowthMb)
            fault = "memory grew from " + std::to_string(firstMb) + " MB to " + std::to_string(peakMb) + " MB";
        int clears = 0, losses = 0;
        for (const auto& [scene, outcome] : r.scenes)
            clears += outcome == "LEVEL_CLEAR", losses += outcome == "GAME_OVER";
        nlohmann::ordered_json line{{"level", levels[l]}, {"frames", r.frames},  {"scenesRun", r.scenes.size()},
                                    {"clears", clears},   {"gameOvers", losses}, {"rssMb", std::round(endMb)},
                                    {"ok", fault.empty()}};
        if (wallRopes > 0) line["wallRopesBuilt"] = wallRopes;
        if (wallRopes > 0) {
            line["ropeInflections"] = worstShape.inflections;
            if (worstShape.inflections > 0) line["ropeInflectionsAt"] = shapeAt;
            line["ropeTautSideways"] = std::round(static_cast<double>(worstTautSideways) * 1000) / 1000;
            if (worstTautSideways > 0) line["ropeTautSidewaysAt"] = tautAt;
        }
        if (worstStretch > 0) line["softBodyStretch"] = std::round(static_cast<double>(worstStretch) * 1000) / 1000;
        line["contactDepth"] = std::round(static_cast<double>(worstDepth) * 1000) / 1000;
        if (worstDepth > 0) line["contactDepthAt"] = depthAt;
        if (worstBodyDepth > 0) {
            line["softBodyContactDepth"] = std::round(static_cast<double>(worstBodyDepth) * 1000) / 1000;
            line["softBodyContactDepthAt"] = bodyDepthAt;
        }
        if (worstClothDepth > 0) {
            line["clothContactDepth"] = std::round(static_cast<double>(worstClothDepth) * 1000) / 1000;
            line["clothContactDepthAt"] = clothDepthAt;
        }
        if (worstSkinDepth > 0) {
            line["skinDepth"] = std::round(static_cast<double>(worstSkinDepth) * 1000) / 1000;
            line["skinDepthAt"] = skinDepthAt;
        }
        if (!fault.empty()) line["fault"] = fault;
        std::cout << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << std::endl;
        ok = ok && fault.empty();
    }
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
    std::cout
        << nlohmann::ordered_json{{"ok", ok}, {"levels", levels.size()}, {"frames", frames}, {"seed", seed}}.dump()
        << std::endl;
    return ok ? 0 : 1;
}
