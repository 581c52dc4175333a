#pragma once
// Shared pieces of the particle component tests: the rope scene pieces of support/rope_scene.h
// and a behaviour that records the solver's contact reports.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "particles/components/actors.h"
#include "particles/components/renderers.h"
#include "particles/components/solver_components.h"
#include "support/rope_scene.h"
#include "support/test_engine.h"

namespace particles_engine_test {

using engine::Vec3;

using testing_support::AddPinPoint;
using testing_support::AddRope;
using testing_support::kSolverOverGround;
using testing_support::PinEnds;
using testing_support::SolverOf;
using testing_support::StraightRope;

// Keeps a copy of every contact list the solver raises, and counts blueprint loads.
class Recorder : public engine::Behaviour {
public:
    std::vector<particles::SolverContact> lastContacts;
    int reports = 0;
    int loads = 0;

    void OnContacts(engine::ParticleSolver*, const std::vector<particles::SolverContact>* contacts) {
        lastContacts = *contacts;
        ++reports;
    }
    void OnLoaded(engine::ParticleActor*) { ++loads; }
};

inline size_t LogLinesContaining(const std::string& text) {
    size_t n = 0;
    for (const engine::LogEntry& e : engine::Log::Entries()) n += e.text.find(text) != std::string::npos;
    return n;
}

}  // namespace particles_engine_test
