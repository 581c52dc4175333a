/*
 * Walks a table of four registered rope component types and checks two things for each: the names
 * and order of its content fields, and that a JSON value applied through a field reaches the
 * matching member. Each pass looks the type up in a test engine's registry, makes a component
 * straight from its factory without a scene object, and feeds it from one shared set of values.
 * The results are read back through RopeBuilder, and through TubeRopeBuilder where that cast
 * succeeds.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/content/registry.h"
#include "game/puller/rope_generator.h"
#include "game/rope/rope_builder.h"
#include "game/rope/rope_generator_dragging.h"
#include "game/rope/rope_generator_new.h"
#include "support/test_engine.h"

namespace {

using engine::Json;
using engine::Vec3;

std::vector<std::string> Names(const engine::TypeInfo& type) {
    std::vector<std::string> names;
    for (const engine::FieldInfo& f : type.fields) names.push_back(f.name);
    return names;
}

// Every rope builder keeps the content fields the scenes know, by name and in order, and a value
// set through a field lands in the builder's own setting.
TEST(RopeBuilder, EveryBuilderKeepsItsContentFields) {
    const std::vector<std::string> tube = {"material",         "blueprintResolution", "blueprintThickness",
                                           "ropeThicknessMax", "ropeThicknessMin",    "blueprintPooledParticles",
                                           "solverSubsteps",   "solverGravity"};
    const std::vector<std::string> look = {"ropeStrainMaxValueBeforeTearing", "normalColor", "tensionColor", "section"};
    // The first list is taken by value, so tube and look stay unchanged however often they are
    // joined. Nested calls keep the order: tube, solver and look give 8 + 1 + 4 = 13 names.
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* type;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"RopeGenerator", join(tube, look)},
        {"RopeGeneratorNew", join(join(tube, {"solver"}), look)},
        {"RodGenerator", join(join(tube, {"solver"}), look)},
        {"RopeGeneratorDragging",
         {"material", "blueprintResolution", "blueprintThickness", "blueprintPooledParticles", "solverSubsteps",
          "solverGravity"}},
    };
    testing_support::TestEngine e;
    // There is no entry for "solver", so that field is checked by name and position but never
    // applied.
    const Json values = {{"material", {0.5, 0.25, 0.125, 1}},
                         {"blueprintResolution", 3.5},
                         {"blueprintThickness", 0.2},
                         {"ropeThicknessMax", 1.5},
                         {"ropeThicknessMin", 0.5},
                         {"blueprintPooledParticles", 7},
                         {"solverSubsteps", 5},
                         {"solverGravity", {0, -3, 0}},
                         {"ropeStrainMaxValueBeforeTearing", 2.5},
                         {"normalColor", {0, 0, 1, 1}},
                         {"tensionColor", {1, 1, 0, 1}},
                         {"section", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const engine::TypeInfo* type = e->registry().Find(c.type);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(Names(*type), c.fields);
        std::unique_ptr<engine::Component> made = type->make();
        engine::ResolveContext ctx{e->registry(), e->content(), {}};
        // The type's own fields drive the loop, so a value without a matching field, such as
        // "section" for RopeGeneratorDragging, is simply not used.
        for (const engine::FieldInfo& f : type->fields)
            if (values.contains(f.name)) f.apply(*made, values[f.name], ctx);
        auto* builder = dynamic_cast<RopeBuilder*>(made.get());
        ASSERT_NE(builder, nullptr);
        // These colour parts are exact in binary, so plain equality works, while 0.2 below needs a
        // float comparison.
        EXPECT_EQ(builder->material, (engine::Color{0.5f, 0.25f, 0.125f, 1}));
        EXPECT_FLOAT_EQ(builder->blueprintResolution, 3.5f);
        EXPECT_FLOAT_EQ(builder->blueprintThickness, 0.2f);
        EXPECT_EQ(builder->blueprintPooledParticles, 7);
        EXPECT_EQ(builder->solverSubsteps, 5);
        EXPECT_EQ(builder->solverGravity, Vec3(0, -3, 0));
        // A builder that is not a TubeRopeBuilder skips this block without failing.
        if (auto* t = dynamic_cast<TubeRopeBuilder*>(made.get())) {
            EXPECT_FLOAT_EQ(t->ropeThicknessMax, 1.5f);
            EXPECT_FLOAT_EQ(t->ropeThicknessMin, 0.5f);
            EXPECT_FLOAT_EQ(t->ropeStrainMaxValueBeforeTearing, 2.5f);
            EXPECT_EQ(t->normalColor, (engine::Color{0, 0, 1, 1}));
            EXPECT_EQ(t->tensionColor, (engine::Color{1, 1, 0, 1}));
            // The plain number 5 given for "section" becomes a section with five vertices.
            EXPECT_EQ(t->section.vertices.size(), 5u);
        }
    }
}

}  // namespace
