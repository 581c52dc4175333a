/*
 * Gathers the component types of the whole game in one call, by passing the same registry to the
 * frame, puller, controls, puller variant, wall-rope and clothes groups in turn.
 */
#include "game/register.h"

#include "game/clothes/register.h"
#include "game/controls/register.h"
#include "game/frame/register.h"
#include "game/puller/register.h"
#include "game/puller/register_variants.h"
#include "game/rope/register.h"

namespace game {

void RegisterGameTypes(engine::TypeRegistry& registry) {
    VESK_COMMON::RegisterFrameTypes(registry);
    RegisterPullerTypes(registry);
    VESK_CONTROLS::RegisterControlsTypes(registry);
    RegisterPullerVariantTypes(registry);
    RegisterWallRopeTypes(registry);
    RegisterClothesTypes(registry);
}

}  // namespace game
