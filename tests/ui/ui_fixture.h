#pragma once
// A test engine with the UI, tween and clip types registered and their frame
// hooks installed, plus a recorder component whose methods buttons can bind.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "support/test_engine.h"

namespace ui_test {

using nlohmann::json;

// Records every call of its bindable methods.
class Recorder : public engine::Behaviour {
public:
    std::vector<std::string> calls;
    void Hit() { calls.push_back("Hit"); }
    void HitWith(const std::string& argument) { calls.push_back("HitWith:" + argument); }
};

class UiTest : public ::testing::Test {
public:
    UiTest() {
        te->registry().Type<Recorder>("Recorder").Method("Hit", &Recorder::Hit).Method("HitWith", &Recorder::HitWith);
    }

    // A screen-space canvas object entry (id "canvas").
    static json CanvasEntry(int sortingOrder = 0, const std::string& id = "canvas") {
        return {{"id", id}, {"name", id}, {"components", {{{"type", "Canvas"}, {"sortingOrder", sortingOrder}}}}};
    }
    // A UI element entry with a RectTransform and extra components.
    static json Element(const std::string& id, const std::string& parent, json rect, json components = json::array()) {
        rect["type"] = "RectTransform";
        components.insert(components.begin(), rect);
        return {{"id", id}, {"name", id}, {"parent", parent}, {"components", components}};
    }
    static json Scene(json objects) { return {{"objects", std::move(objects)}}; }

protected:
    // The object of that name, shown or hidden.
    engine::GameObject& Find(const std::string& name) {
        for (const auto& o : te->activeScene()->objects())
            if (o->name() == name && !o->destroyed()) return *o;
        throw std::runtime_error("no object " + name);
    }

    testing_support::TestEngine te;
};

}  // namespace ui_test
