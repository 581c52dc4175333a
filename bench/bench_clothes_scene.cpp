// The clothes levels' frame cost and a long soak of random drags.
//
// 1. Frame time of Engine::Frame (no rendering) in the heaviest clothes level (_Level5: a line of
//    46 particles with six garment cloths stitched to it, contacts with the ground and the
//    positioner's sensor on), measured over the frames after its winning replay has hung the last
//    garment, beside the same measure for the first rope-puller level and the heaviest wall-rope
//    level.
// 2. A soak (10 minutes of game time by default; `--soak-seconds=N`) of random drags by finger in
//    _Level5 (or `--soak-level=_LevelN`, another drag-driven clothes level) with the level's end switched off: a random garment of the list is pressed, dragged
//    to a random particle of the line, held there for a random time (so it may turn) and let go;
//    once every garment hangs or none fits, the level is loaded again. Reported: the worst stretch
//    of any cloth link (length over rest length), the worst line link, non-finite samples and the
//    solver's faults.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/session.h"
#include "bench/level_timing.h"
#include "engine/camera/camera.h"
#include "engine/core/scene.h"
#include "game/clothes/clothesline.h"
#include "game/clothes/hang_positioner.h"
#include "game/clothes/stitching.h"
#include "game/frame/event_manager.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"

namespace {

namespace fs = std::filesystem;
using engine::Vec2;
using engine::Vec3;

using bench::LevelTiming;
using bench::TimeLevel;

// The longest link of a cloth over its rest length.
float WorstClothStretch(const engine::ClothActor& cloth) {
    float worst = 0;
    if (!cloth.isLoaded() || !cloth.blueprint()) return worst;
    for (const particles::DistanceConstraint& d : cloth.blueprint()->stretch)
        worst = std::max(
            worst, glm::distance(cloth.GetParticlePosition(d.p0), cloth.GetParticlePosition(d.p1)) / d.restLength);
    return worst;
}

float WorstLineLink(engine::RopeActor& rope) {
    float worst = 0;
    for (int i = 0; i + 1 < rope.activeParticleCount(); ++i) {
        const float d = glm::distance(rope.GetParticlePosition(i), rope.GetParticlePosition(i + 1));
        worst = std::max(worst, d / rope.rope().InterParticleDistance());
    }
    return worst;
}

// The level's end switched off so the soak decides when to start over.
void KeepPlaying(engine::Scene& s) {
    if (auto* check = LevelEndCheck::Instance.Get()) {
        check->timeToCheckIfClothingTouchingGround = 1e9f;
        check->timeToCheckIfNoClothingTouchingGround = 1e9f;
    }
    for (ClothesRoomCheck* c : s.FindObjectsOfType<ClothesRoomCheck>()) c->SetEnabled(false);
    VESK_COMMON::EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
}

int Soak(double seconds, const std::string& level) {
    app::Options options;
    options.headless = true;
    options.scene = level;
    options.dataDir = (fs::temp_directory_path() / ("tether-bench-clothes-soak" + level)).string();
    fs::remove_all(options.dataDir);
    const int64_t frames = static_cast<int64_t>(seconds * 60);
    options.frames = frames + 10;
    app::Session session(options, frames + 10);
    if (!session.Start()) return 1;
    engine::Engine& e = session.engine();
    e.trace().KeepInMemory(true);
    session.Frame(1.0f / 60.0f);
    KeepPlaying(*e.activeScene());
    std::mt19937 rng(2025);
    float worstCloth = 0, worstLine = 0;
    int64_t nonFinite = 0, drags = 0, hung = 0, restarts = 0, faults = 0;
    // The finger's plan: a list of (frame, phase, point).
    struct Step {
        int64_t frame;
        int phase;  // 0 began, 1 moved, 2 ended
        Vec2 p;
    };
    std::vector<Step> plan;
    size_t next = 0;
    int64_t idleUntil = 30;
    auto countFaults = [&](engine::Scene& s) {
        if (auto* o = s.Find("Solver"))
            if (auto* solver = o->GetComponent<engine::ParticleSolver>())
                for (int k = 0; k < static_cast<int>(particles::Fault::Count); ++k)
                    faults += solver->solver().FaultCount(static_cast<particles::Fault>(k));
    };
    for (int64_t f = 0; f < frames; ++f) {
        engine::Scene& s = *e.activeScene();
        engine::Camera* camera = engine::Camera::main();
        RopeClothesline* line = RopeClothesline::Instance.Get();
        engine::RopeActor* rope = line ? line->clothesLineRope.Get() : nullptr;
        if (next >= plan.size() && f >= idleUntil && camera && rope) {
            // A new drag: a garment still in the list that is on screen.
            std::vector<ClothesHangPositioner*> waiting;
            for (ClothesHangPositioner* p : s.FindObjectsOfType<ClothesHangPositioner>())
                if (p->transform().parent()) {
                    const Vec3 sp = camera->WorldToScreenPoint(p->transform().position());
                    if (sp.x > 60 && sp.x < 1020) waiting.push_back(p);
                }
            if (waiting.empty()) {
                countFaults(s);
                ++restarts;
                e.LoadScene(level);
                session.Frame(1.0f / 60.0f);
                KeepPlaying(*e.activeScene());
                idleUntil = f + 30;
                continue;
            }
            ClothesHangPositioner* p = waiting[rng() % waiting.size()];
            const float offset =
                p->transform().Find("Hanger") ? p->transform().Find("Hanger")->localPosition().y : 0.5f;
            const int n = rope->activeParticleCount();
            const Vec3 target = rope->GetParticlePosition(1 + static_cast<int>(rng() % static_cast<unsigned>(n - 2))) -
                                Vec3(0, offset + 0.06f, 0);
            auto screen = [&](Vec3 w) {
                const Vec3 q = camera->WorldToScreenPoint(w);
                return Vec2(q.x, q.y);
            };
            const Vec2 a = screen(p->transform().position());
            const Vec2 b = screen({target.x, 0.8f, -0.2f});
            const Vec2 c = screen(target);
            plan.clear();
            next = 0;
            int64_t t = f;
            plan.push_back({t, 0, a});
            for (int i = 1; i <= 20; ++i) plan.push_back({t += 2, 1, a + (b - a) * (i / 20.0f)});
            for (int i = 1; i <= 30; ++i) plan.push_back({t += 2, 1, b + (c - b) * (i / 30.0f)});
            t += std::uniform_int_distribution<int>(5, 150)(rng);
            plan.push_back({t, 2, c});
            idleUntil = t + 40;
            ++drags;
        }
        while (next < plan.size() && plan[next].frame == f) {
            const Step& st = plan[next++];
            const engine::TouchPhase phase = st.phase == 0   ? engine::TouchPhase::Began
                                             : st.phase == 1 ? engine::TouchPhase::Moved
                                                             : engine::TouchPhase::Ended;
            e.input().FeedTouch(0, phase, st.p);
        }
        session.Frame(1.0f / 60.0f);
        if (f % 10 != 0) continue;
        engine::Scene& now = *e.activeScene();
        for (engine::ClothActor* cloth : now.FindObjectsOfType<engine::ClothActor>()) {
            const float w = WorstClothStretch(*cloth);
            if (!std::isfinite(w))
                ++nonFinite;
            else
                worstCloth = std::max(worstCloth, w);
        }
        if (RopeClothesline* l = RopeClothesline::Instance.Get())
            if (engine::RopeActor* r = l->clothesLineRope.Get(); r && r->isLoaded()) {
                const float w = WorstLineLink(*r);
                if (!std::isfinite(w))
                    ++nonFinite;
                else
                    worstLine = std::max(worstLine, w);
            }
    }
    countFaults(*e.activeScene());
    for (const auto& ev : e.trace().EventsOf("clothes")) hung += ev["action"] == "hung";
    std::printf(
        "soak %s, %.0f s of random drags: %lld drags, %lld garments hung, %lld restarts; worst cloth link %.3f of "
        "its rest length, worst line link %.3f; non-finite samples %lld; solver faults %lld\n",
        level.c_str(), seconds, static_cast<long long>(drags), static_cast<long long>(hung),
        static_cast<long long>(restarts), worstCloth, worstLine, static_cast<long long>(nonFinite),
        static_cast<long long>(faults));
    fs::remove_all(options.dataDir);
    return nonFinite == 0 && worstCloth < 2.0f ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    double soakSeconds = 600;
    std::string soakLevel = "_Level5";
    bool timing = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--soak-level=", 13) == 0) soakLevel = argv[i] + 13;
        if (std::strncmp(argv[i], "--soak-seconds=", 15) == 0) soakSeconds = std::atof(argv[i] + 15);
        if (std::strcmp(argv[i], "--soak-only") == 0) timing = false;
    }
    if (timing) {
        const LevelTiming clothes = TimeLevel("_Level5", "_Level5.win.json", 1460);
        const LevelTiming wall = TimeLevel("_Level12", "_Level12.win.json", 70);
        const LevelTiming puller = TimeLevel("_Level1", "_Level1.win.json", 40);
        std::printf("%-44s %6s %10s %10s %10s  %s\n", "frame of Engine::Frame (no rendering)", "frames", "median ms",
                    "mean ms", "worst ms", "outcome");
        std::printf("%-44s %6d %10.3f %10.3f %10.3f  %s\n", "clothes _Level5 (line + 6 garments hung)", clothes.frames,
                    clothes.medianMs, clothes.meanMs, clothes.worstMs, clothes.outcome.c_str());
        std::printf("%-44s %6d %10.3f %10.3f %10.3f  %s\n", "wall-rope _Level12 (soft body, ropes)", wall.frames,
                    wall.medianMs, wall.meanMs, wall.worstMs, wall.outcome.c_str());
        std::printf("%-44s %6d %10.3f %10.3f %10.3f  %s\n", "rope-puller _Level1 (crate, rope)", puller.frames,
                    puller.medianMs, puller.meanMs, puller.worstMs, puller.outcome.c_str());
    }
    return soakSeconds > 0 ? Soak(soakSeconds, soakLevel) : 0;
}
