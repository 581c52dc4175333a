/*
 * Tells the type registry which wall-rope components exist, which of their fields can be set by
 * name and which other types they require. The strings are the names scene files use, so changing
 * one breaks the scenes that contain it, while a C++ member can be renamed freely as long as its
 * string stays.
 */
#include "game/rope/register.h"

#include "engine/content/registry.h"
#include "game/rope/physics_behaviours.h"
#include "game/rope/rope_cutter.h"
#include "game/rope/rope_generator_new.h"
#include "game/rope/tap_ropes.h"
#include "game/rope/touch_hand.h"
#include "particles/components/skinned_renderer.h"

void RegisterWallRopeTypes(engine::TypeRegistry& registry) {
    // Held in a variable instead of one chain, because RopeBuilderFields has to be handed the
    // registration to add the fields both generators share.
    auto generator = registry.Type<RopeGeneratorNew>("RopeGeneratorNew");
    RopeBuilderFields(generator, true);
    generator.Requires("EventManager");
    auto rods = registry.Type<RodGenerator>("RodGenerator");
    RopeBuilderFields(rods, true);
    rods.Requires("EventManager");
    registry.Type<Controls>("Controls")
        .Field("mask", &Controls::mask)
        .Requires("GameStateManager")
        .Requires("GameManager")
        .Requires("RopeManager")
        .Requires("EventManager");
    registry.Type<RopeManager>("RopeManager")
        .Field("isRopeBtwObjects", &RopeManager::isRopeBtwObjects)
        .Field("retractSpeed", &RopeManager::retractSpeed)
        .Field("retractedLength", &RopeManager::retractedLength)
        .Field("deadMat", &RopeManager::deadMat)
        .Requires("RopeGeneratorNew");
    registry.Type<Rope>("Rope")
        .Field("retractSpeed", &Rope::retractSpeed)
        .Field("retractedLength", &Rope::retractedLength);
    registry.Type<HangingRope>("HangingRope").Field("body", &HangingRope::body).Requires("RopeGeneratorNew");
    // A type without fields still needs its entry, or a scene could not name it.
    registry.Type<Collectible>("Collectible");
    registry.Type<RopeMove>("RopeMove").Field("speed", &RopeMove::speed);
    registry.Type<RopeCutter>("RopeCutter");
    registry.Type<FollowParticles>("FollowParticles");
    // The actor may be left unset in a scene: ActorApplyForce::Awake then takes the one on its own
    // object.
    registry.Type<ActorApplyForce>("ActorApplyForce")
        .Field("force", &ActorApplyForce::force)
        .Field("actor", &ActorApplyForce::actor);
    registry.Type<ClothMove>("ClothMove").Field("speed", &ClothMove::speed);
    registry.Type<TouchHand>("TouchHand").Requires("EventManager");
}
