// A sensor collider reports the particles inside it without pushing them; a rope authored in a
// scene by its path loads with control-point groups "A" and "B"; a garment cloth from a scene.

#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"
#include "support/test_engine.h"

namespace {

using engine::Vec3;

// Gravity is zero, so a rope particle that moves has been pushed by something. The rope passes
// straight through the centre of the sensor sphere, and the shirt hangs 3 units above it, clear of
// both.
const char* kScene = R"({"objects": [
    {"id": "solver", "name": "Solver", "components": [
        {"type": "ParticleSolver", "gravity": [0, 0, 0]},
        {"type": "SolverUpdater", "substeps": 4, "solvers": [{"ref": "solver", "component": "ParticleSolver"}]}]},
    {"id": "line", "name": "Line", "parent": "solver", "components": [
        {"type": "RopeActor", "path": [[-1, 1, 0], [0, 1, 0], [1, 1, 0]], "resolution": 10, "particleMass": 0.2}]},
    {"id": "sensor", "name": "Sensor", "transform": {"position": [0, 1, 0]}, "components": [
        {"type": "SphereCollider", "radius": 0.25}, {"type": "ParticleCollider", "sensor": true}]},
    {"id": "shirt", "name": "Shirt", "parent": "solver", "transform": {"position": [0, 4, 0]}, "components": [
        {"type": "ClothActor", "garment": "Shirt", "columns": 8, "rows": 8, "spacing": 0.1}]}
]})";

// Counts the close contacts in the solver's latest report. It must sit on the solver's own object,
// because it looks the solver up there when it is enabled.
struct ContactCount : engine::Behaviour {
    int touching = 0;
    void OnEnable() override {
        GetComponent<engine::ParticleSolver>()->OnCollision.Subscribe(
            engine::Listener<engine::ParticleSolver*, const std::vector<particles::SolverContact>*>::Bind(
                this, &ContactCount::Report));
    }
    void Report(engine::ParticleSolver*, const std::vector<particles::SolverContact>* contacts) {
        // Reset for each report, so the count is that of the last one and not a sum over substeps
        // or frames.
        touching = 0;
        // The list can hold contacts that are merely near; only those closer than 0.01 count, each
        // adding 1.
        for (const auto& c : *contacts) touching += c.distance < 0.01f;
    }
};

TEST(SensorAndAuthoredRope, ASensorReportsWithoutPushingAndAnAuthoredRopeLoads) {
    testing_support::TestEngine e;
    engine::Scene& s = e.Load(nlohmann::json::parse(kScene));
    // Added after loading but before any frame runs, so that no report is missed.
    auto& count = s.Find("Solver")->AddComponent<ContactCount>();
    auto* line = s.Find("Line")->GetComponent<engine::RopeActor>();
    ASSERT_TRUE(line->isLoaded());
    // A path of 2 units at 10 particles per unit.
    EXPECT_EQ(line->activeParticleCount(), 20);
    ASSERT_NE(line->GetGroup("A"), nullptr);
    ASSERT_NE(line->GetGroup("B"), nullptr);
    // The group of the last control point holds the last of the 20 particles.
    EXPECT_EQ(line->GetGroup("B")->particleIndices[0], 19);
    // Particle 10 is next to the middle of the rope, about 0.05 from the sensor's centre, where a
    // push would be strongest.
    const Vec3 before = line->GetParticlePosition(10);
    e.Run(10);
    // With particles about 0.1 apart, a sphere 0.5 wide holds at least four centres, so 3 leaves
    // some margin.
    EXPECT_GE(count.touching, 3) << "the particles inside the sensor are reported";
    // A solid sphere would have pushed it out to 0.25 + its radius from the centre.
    EXPECT_LT(glm::distance(line->GetParticlePosition(10), before), 0.01f) << "and not pushed out";
    EXPECT_LT(glm::distance(line->GetParticlePosition(10), Vec3(0, 1, 0)), 0.1f);
    auto* shirt = s.Find("Shirt")->GetComponent<engine::ClothActor>();
    ASSERT_TRUE(shirt->isLoaded());
    // A full 8 by 8 grid would have 64 particles.
    EXPECT_LT(shirt->activeParticleCount(), 64) << "the shirt's outline leaves cells out";
    EXPECT_NE(shirt->GetGroup("D1"), nullptr);
}

TEST(SensorAndAuthoredRope, ABadPathIsRefusedNamingTheField) {
    testing_support::TestEngine e;
    auto doc = nlohmann::json::parse(kScene);
    // Object 1 is the rope's and component 0 its actor. A single point gives no direction or
    // length, so there is no rope to build.
    doc["objects"][1]["components"][0]["path"] = nlohmann::json::array({{0, 0, 0}});
    engine::Scene& s = e.Load(doc);
    EXPECT_FALSE(s.Find("Line")->GetComponent<engine::RopeActor>()->isLoaded());
    bool named = false;
    // Looks through the engine's recorded log events, as the message may come among others.
    for (const auto& ev : e->trace().EventsOf("log"))
        named = named || ev["text"].get<std::string>().find("RopeActor.path") != std::string::npos;
    EXPECT_TRUE(named);
}

}  // namespace
