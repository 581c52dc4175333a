/*
 * Builds an engine with the game, graphics and particle types registered before the content's
 * build list is read, loads fixture scenes into it and steps it in frames of 1/60 s, reporting a
 * failed load to the running test.
 */
#include "support/test_engine.h"

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "engine/graphics/graphics_types.h"
#include "game/register.h"
#include "particles/components/solver_components.h"

namespace testing_support {

TestEngine::TestEngine(engine::EngineConfig config) {
    engine::Log::Clear();
    engine_ = std::make_unique<engine::Engine>(std::move(config));
    game::RegisterGameTypes(engine_->registry());
    engine::RegisterGraphicsTypes(engine_->registry());
    engine::RegisterParticleTypes(engine_->registry());
    engine_->trace().KeepInMemory(true);
    std::string error;
    if (!engine_->content().LoadBuildList(&error)) ADD_FAILURE() << error;
}

engine::Scene& TestEngine::Load(const nlohmann::json& doc, const std::string& name) {
    const bool ok = engine_->LoadSceneFromJson(name, doc);
    EXPECT_TRUE(ok) << engine_->loadError();
    // EXPECT only records the failure, so the throw is what stops the test before it uses a scene
    // that was not loaded.
    if (!ok) throw std::runtime_error("fixture scene refused: " + engine_->loadError());
    return *engine_->activeScene();
}

void TestEngine::Run(int count) {
    for (int i = 0; i < count; ++i) engine_->Frame(1.0f / 60.0f);
}

void TestEngine::RunFor(double seconds) {
    // The small margin keeps rounding in the summed frame times from adding a frame: 0.2 s should
    // take 12 frames, not 13.
    const double end = engine_->time().time + seconds - 1e-9;
    while (engine_->time().time < end) engine_->Frame(1.0f / 60.0f);
}

std::string TempDir(const std::string& label) {
    static std::mt19937_64 rng(std::random_device{}());
    const auto dir = std::filesystem::temp_directory_path() / ("tether-test-" + label + "-" + std::to_string(rng()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

}  // namespace testing_support
