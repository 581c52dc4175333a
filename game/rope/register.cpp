#include "game/rope/register.h"

#include "engine/content/registry.h"
#include "game/frame/touch_hand.h"
#include "game/rope/physics_behaviours.h"
#include "game/rope/rope_cutter.h"
#include "game/rope/rope_generator_new.h"
#include "game/rope/tap_ropes.h"
#include "particles/components/field_bounds.h"
#include "particles/components/skinned_renderer.h"

namespace {

template <typename T>
void RopeBuilderFields(engine::TypeBuilder<T>& type) {
    type.Field("material", &T::material)
        .template FieldWith<engine::InRange<0, RopeGenerator::kMaxResolution>>("blueprintResolution",
                                                                                &T::blueprintResolution)
        .template FieldWith<engine::Within<engine::bounds::kRopeThickness>>("blueprintThickness", &T::blueprintThickness)
        .template FieldWith<engine::Within<engine::bounds::kThicknessScale>>("ropeThicknessMax", &T::ropeThicknessMax)
        .template FieldWith<engine::Within<engine::bounds::kThicknessScale>>("ropeThicknessMin", &T::ropeThicknessMin)
        .template FieldWith<engine::WholeInRange<0, RopeGenerator::kMaxPooledParticles>>("blueprintPooledParticles",
                                                                                         &T::blueprintPooledParticles)
        .template FieldWith<engine::WholeInRange<1, RopeGenerator::kMaxSubsteps>>("solverSubsteps", &T::solverSubsteps)
        .template FieldWith<engine::WithinEach<engine::bounds::kGravity>>("solverGravity", &T::solverGravity)
        .Field("solver", &T::solver)
        .template FieldWith<engine::Within<engine::bounds::kTearStrain>>("ropeStrainMaxValueBeforeTearing",
                                                                            &T::ropeStrainMaxValueBeforeTearing)
        .Field("normalColor", &T::normalColor)
        .Field("tensionColor", &T::tensionColor)
        .Field("section", &T::section)
        .Requires("EventManager");
}

}  // namespace

void RegisterWallRopeTypes(engine::TypeRegistry& registry) {
    auto generator = registry.Type<RopeGeneratorNew>("RopeGeneratorNew");
    RopeBuilderFields(generator);
    auto rods = registry.Type<RodGenerator>("RodGenerator");
    RopeBuilderFields(rods);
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
    registry.Type<RopeMove>("RopeMove").Field("speed", &RopeMove::speed);
    registry.Type<RopeCutter>("RopeCutter");
    registry.Type<FollowParticles>("FollowParticles");
    registry.Type<ActorApplyForce>("ActorApplyForce")
        .Field("force", &ActorApplyForce::force)
        .Field("actor", &ActorApplyForce::actor);
    registry.Type<ClothMove>("ClothMove").Field("speed", &ClothMove::speed);
    registry.Type<TouchHand>("TouchHand").Requires("EventManager");
}
