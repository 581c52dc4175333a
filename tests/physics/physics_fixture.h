/*
 * Supplies the common course of a test: register the probe type, load a scene from JSON, look
 * objects up by name, step the engine, then read what the probe heard in order of arrival.
 * RegisterProbe has to come before loading a scene that uses the type. Load and Find throw on
 * failure, so the references they return can be used without a check.
 */
#pragma once
// Helpers of the physics tests: a behaviour that records the physics and
// pointer callbacks it receives, and scene loading that fails the test on refusal.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"

namespace physics_test {

// Name and tag are copied as text and stay readable after the other object is gone; pointers
// inside collision do not. Trigger and mouse events leave collision default-made.
struct Heard {
    std::string hook;
    std::string otherName;
    std::string otherTag;
    engine::Collision collision;
};

class Probe : public engine::Behaviour {
public:
    std::vector<Heard> heard;

    // Hook names are stored without the "On"; a misspelt one simply counts 0.
    int Count(const std::string& hook) const {
        int n = 0;
        for (auto& h : heard) n += h.hook == hook;
        return n;
    }
    void OnTriggerEnter(engine::Collider& o) override { Note("TriggerEnter", o); }
    void OnTriggerStay(engine::Collider& o) override { Note("TriggerStay", o); }
    void OnTriggerExit(engine::Collider& o) override { Note("TriggerExit", o); }
    void OnCollisionEnter(const engine::Collision& c) override { NoteCollision("CollisionEnter", c); }
    void OnCollisionStay(const engine::Collision& c) override { NoteCollision("CollisionStay", c); }
    void OnCollisionExit(const engine::Collision& c) override { NoteCollision("CollisionExit", c); }
    void OnMouseDown() override { heard.push_back({"MouseDown", "", "", {}}); }
    void OnMouseDrag() override { heard.push_back({"MouseDrag", "", "", {}}); }
    void OnMouseUp() override { heard.push_back({"MouseUp", "", "", {}}); }

private:
    void Note(const char* hook, engine::Collider& o) {
        heard.push_back({hook, o.gameObject().name(), o.gameObject().tag(), {}});
    }
    void NoteCollision(const char* hook, const engine::Collision& c) {
        heard.push_back({hook, c.gameObject->name(), c.tag(), c});
    }
};

inline void RegisterProbe(engine::Engine& e) { e.registry().Type<Probe>("Probe"); }

inline engine::Scene& Load(engine::Engine& e, const std::string& json) {
    const bool ok = e.LoadSceneFromJson("Fixture", nlohmann::json::parse(json));
    // Records the reason as a test failure. The throw then ends the test, since ASSERT cannot be
    // used in a function that returns a value.
    EXPECT_TRUE(ok) << e.loadError();
    if (!ok) throw std::runtime_error(e.loadError());
    return *e.activeScene();
}

// Switched-off objects count as not found, because the scene's Find skips them.
inline engine::GameObject& Find(engine::Scene& s, const std::string& name) {
    engine::GameObject* o = s.Find(name);
    if (!o) throw std::runtime_error("no object " + name);
    return *o;
}

// Runs whole physics steps, one per frame.
inline void Steps(engine::Engine& e, int n) {
    for (int i = 0; i < n; ++i) e.Frame(e.time().fixedDeltaTime);
}

}  // namespace physics_test
