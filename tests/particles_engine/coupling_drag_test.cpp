#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "scene_support.h"

namespace {

using engine::Vec3;
using namespace particles_engine_test;

// The drag scene: a 20-unit rope on the ground pinned to a static post at the origin and near the
// bottom of a 1 kg unit box resting on the ground at x = 20.5.
struct DragScene {
    testing_support::TestEngine e;
    engine::Scene* s = nullptr;
    engine::GameObject* box = nullptr;
    engine::Rigidbody* body = nullptr;
    engine::RopeActor* rope = nullptr;
    engine::RopeCursor* cursor = nullptr;

    explicit DragScene(bool freezeRotation) {
        s = &e.Load(nlohmann::json::parse(kSolverOverGround));
        engine::ParticleSolver& solver = SolverOf(*s);
        engine::ParticleCollider& post = AddPinPoint(*s, Vec3(0, 0.05f, 0));
        box = &s->CreateObject("Box");
        box->transform().SetPosition(Vec3(20.5f, 0.5f, 0));
        box->AddComponent<engine::BoxCollider>();
        body = &box->AddComponent<engine::Rigidbody>();
        body->mass = 1;
        if (freezeRotation) body->constraints = engine::RigidbodyConstraints::FreezeRotation;
        auto& boxCollider = box->AddComponent<engine::ParticleCollider>();
        boxCollider.filter = particles::MakeFilter(0xFFFE, 0x0002);  // the rope (category 0) passes through
        box->AddComponent<engine::ParticleBodyCoupling>();
        rope = &AddRope(*s, solver, Vec3(0, 0.05f, 0), Vec3(20, 0.05f, 0), 5, 100);
        PinEnds(*rope, post, Vec3(0), &boxCollider, Vec3(-0.5f, -0.45f, 0));
        cursor = &rope->gameObject().AddComponent<engine::RopeCursor>();
        cursor->cursorMu = 0;
    }
};

TEST(RopeCoupling, FirstShorteningStepMovesTheBoxNoFasterThanTheRopeShortens) {
    struct Case {
        bool freezeRotation;
        float shortening;  // units removed before the step
    };
    const Case cases[] = {{true, 2.0f / 60.0f}, {false, 2.0f / 60.0f}, {true, 0.1f}, {false, 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frozen " << c.freezeRotation << " shortening " << c.shortening);
        DragScene d(c.freezeRotation);
        d.e.Run(30);  // settle on the ground
        const Vec3 v0 = d.body->velocity();
        ASSERT_LT(glm::length(v0), 0.05f);
        d.cursor->ChangeLength(d.rope->restLength() - c.shortening);
        const int64_t stepsBefore = d.e->time().fixedStepCount;
        for (int frame = 0; frame < 10 && d.e->time().fixedStepCount == stepsBefore; ++frame) d.e.Run(1);
        ASSERT_EQ(d.e->time().fixedStepCount - stepsBefore, 1);
        // A rope shortened by s during a step of dt moves the box by at most s, so the box's speed
        // change is bounded by s / dt (with a margin for the solver and the ground).
        const float fixedDt = d.e->time().fixedDeltaTime;
        const float bound = 1.2f * c.shortening / fixedDt + 0.1f;
        const Vec3 v = d.body->velocity();
        const Vec3 w = d.body->angularVelocity();
        EXPECT_LT(glm::length(v - v0), bound);
        // Pulled near its bottom edge along the ground, the box may tip a little but not spin.
        EXPECT_LT(glm::length(w), 2.0f);
    }
}

TEST(RopeCoupling, ShorteningDragsTheBoxTowardsThePostWithoutTippingOverOrOvershooting) {
    for (bool freezeRotation : {true, false}) {
        SCOPED_TRACE(testing::Message() << "frozen " << freezeRotation);
        DragScene d(freezeRotation);
        const float dt = 1.0f / 60.0f;
        float maxTilt = 0;
        float maxOvershoot = -1e9f;
        for (int frame = 0; frame < 360; ++frame) {
            d.cursor->ChangeLength(std::max(d.rope->restLength() - 2.0f * dt, 4.0f));
            d.e.Run(1);
            const Vec3 up = d.box->transform().rotation() * Vec3(0, 1, 0);
            maxTilt = std::max(maxTilt, std::acos(std::clamp(up.y, -1.0f, 1.0f)));
            // How much closer to the post the box's pin point is than the rope's rest length allows.
            const Vec3 pin = d.box->transform().position() + d.box->transform().rotation() * Vec3(-0.5f, -0.45f, 0);
            maxOvershoot = std::max(maxOvershoot, d.rope->restLength() - glm::length(pin - Vec3(0, 0.05f, 0)));
        }
        const float x = d.box->transform().position().x;
        // 6 s at 2 units/s leave 8 units of rope; the box's centre ends half a unit beyond that.
        EXPECT_GT(x, 8.0f);
        EXPECT_LT(x, 9.2f);
        // The box follows the rope and never runs far ahead of it. Frozen, it stays within a
        // particle spacing (0.2) of the rope's length. Free, the box proxy does not see the ground,
        // so the reel's jerks (every fifth step takes two frames' shortening at 60 frames over 50
        // steps a second) rock it onto its leading edge and it slides on past the reel speed for a
        // while: up to about 1.4 units, the last bits of the rope solve deciding which jerk does
        // it. A change of length taken whole in the first substep runs the box 5 units ahead
        // frozen and over 11 free, tipped over; a chain step taken whole where slack rope lies
        // folded at the post throws the box more than 10 units ahead.
        EXPECT_LT(maxOvershoot, freezeRotation ? 1.0f : 2.5f);
        // It may rock on the jerk of the start but never passes the tipping angle of a cube, and ends upright.
        EXPECT_LT(maxTilt, 0.25f * 3.14159265f);
        const Vec3 up = d.box->transform().rotation() * Vec3(0, 1, 0);
        EXPECT_GT(up.y, 0.99f);
    }
}

}  // namespace
