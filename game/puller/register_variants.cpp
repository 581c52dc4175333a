/*
 * Makes the puller variants, the hand-dragged rope and the level scenery known to the type
 * registry: each entry ties a string name to member pointers for fields and methods, and may name
 * components that the type requires. One field, the spawner's template list, gets its own check
 * and read functions in place of the plain field binding. That check looks along the chain of
 * templates being checked, to refuse a list that leads back to the spawner.
 */
#include "game/puller/register_variants.h"

#include <algorithm>

#include "engine/content/content.h"
#include "engine/content/registry.h"
#include "game/puller/rope_dragger.h"
#include "game/puller/rope_puller_variants.h"
#include "game/puller/scenery.h"
#include "game/rope/rope_generator_dragging.h"
#include "particles/components/field_bounds.h"

namespace {

// The templates a spawner copies again and again. One that is being checked (the spawner's
// own template, or one that holds it) is refused: every copy would be a spawner too, and
// their number would double at each interval.
struct SpawnedTemplates {
    // Returns an empty string when the list is accepted, otherwise the message for the first bad
    // item; items are counted from 0. An empty list passes.
    static std::string Check(const nlohmann::json& v, engine::CheckContext& ctx) {
        if (!v.is_array()) return "expected a list of template names, found " + engine::codec::TypeName(v);
        for (size_t i = 0; i < v.size(); ++i) {
            const std::string at = "item " + std::to_string(i) + ": ";
            // Only a string can match the chain; other kinds of item fall through to
            // CheckTemplate. Without a chain in the context this test is skipped.
            if (v[i].is_string() && ctx.chain) {
                // Names are compared without the extension, so "crate.json" is caught when the
                // chain holds "crate".
                const std::string name = engine::StripExtension(v[i].get<std::string>(), ".json");
                if (std::find(ctx.chain->begin(), ctx.chain->end(), name) != ctx.chain->end())
                    return at + "template \"" + name + "\" holds this spawner, so each copy would spawn copies too";
            }
            // Runs after the chain test, so an item that leads back to the spawner gets the
            // message above and is not followed any further.
            if (std::string e = engine::codec::CheckTemplate(v[i], ctx); !e.empty()) return at + e;
        }
        return "";
    }
    template <typename F>
    static void Read(const nlohmann::json& v, engine::ResolveContext& ctx, F& out) {
        // Reading needs no special rule, so it goes to the codec of the field's own type.
        engine::Codec<F>::Read(v, ctx, out);
    }
};

}  // namespace

void RegisterPullerVariantTypes(engine::TypeRegistry& registry) {
    registry.Type<RopePuller>("RopePuller")
        .Field("pullerState", &RopePuller::pullerState)
        .Field("isTapToThrowRope", &RopePuller::isTapToThrowRope)
        .Field("retractRope", &RopePuller::retractRope)
        .Field("pullForce", &RopePuller::pullForce)
        .Field("isPulling", &RopePuller::isPulling)
        .Field("currPullForce", &RopePuller::currPullForce)
        .Field("target", &RopePuller::target)
        .Field("pullDir", &RopePuller::pullDir)
        .Field("ropeRetractSpeed", &RopePuller::ropeRetractSpeed)
        .Field("ropeRetractSpeedFinal", &RopePuller::ropeRetractSpeedFinal)
        .Field("moveBackSpeed", &RopePuller::moveBackSpeed)
        .Field("retractedLength", &RopePuller::retractedLength)
        .Method("SetUp", &RopePuller::SetUp)
        .Method("Retract", &RopePuller::Retract)
        .Method("CutRope", &RopePuller::CutRope)
        .Requires("ObjectToPullManager");
    registry.Type<RopePullerNew>("RopePullerNew")
        .Field("pullForce", &RopePullerNew::pullForce)
        .Field("isPulling", &RopePullerNew::isPulling)
        .Field("currPullForce", &RopePullerNew::currPullForce)
        .Field("pullDir", &RopePullerNew::pullDir)
        .Field("target", &RopePullerNew::target)
        .Method("StartPulling", &RopePullerNew::StartPulling);
    registry.Type<RopeDragger>("RopeDragger")
        .Field("ropePuller", &RopeDragger::ropePuller)
        .Field("extendSpeed", &RopeDragger::extendSpeed)
        .Field("ropePullerFinal", &RopeDragger::ropePullerFinal)
        .Method("AttachToObjectToPull", &RopeDragger::AttachToObjectToPull)
        .Requires("RopeGeneratorDragging")
        .Requires("DragAlongPlane");
    // Kept in a variable because RopeBuilderFields takes the registration as an argument.
    auto dragging = registry.Type<RopeGeneratorDragging>("RopeGeneratorDragging");
    RopeBuilderFields(dragging, false);
    registry.Type<TrainEngineController>("TrainEngineController")
        .Field("speed", &TrainEngineController::speed)
        .Field("timeToWaitBeforeMoving", &TrainEngineController::timeToWaitBeforeMoving)
        .Field("warningLight", &TrainEngineController::warningLight)
        .Field("blinkSeconds", &TrainEngineController::blinkSeconds)
        .Field("horn", &TrainEngineController::horn)
        .Requires("EventManager");
    registry.Type<SplineSpawner>("SplineSpawner")
        .FieldWith<SpawnedTemplates>("templates", &SplineSpawner::templates)
        .Field("timeToNext", &SplineSpawner::timeToNext);
    registry.Type<WaterSplasher>("WaterSplasher").Field("isFollowing", &WaterSplasher::isFollowing);
}
