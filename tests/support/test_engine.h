#pragma once
// An engine for tests: the game's types registered, the trace kept in memory,
// the log cleared, and helpers to load fixture scenes and run frames.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/content/content.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace testing_support {

class TestEngine {
public:
    explicit TestEngine(engine::EngineConfig config = {});

    engine::Engine& operator*() { return *engine_; }
    engine::Engine* operator->() { return engine_.get(); }
    engine::Engine& get() { return *engine_; }

    // Loads a scene document and fails the test if it is refused.
    engine::Scene& Load(const nlohmann::json& doc, const std::string& name = "Fixture");
    // Runs `count` frames of 1/60 s.
    void Run(int count = 1);
    // Runs frames until `seconds` of game time have passed.
    void RunFor(double seconds);

private:
    std::unique_ptr<engine::Engine> engine_;
};

// A fresh, empty folder under the system's temporary folder.
std::string TempDir(const std::string& label);

}  // namespace testing_support
