#include "game/register.h"

#include "game/controls/register.h"
#include "game/frame/register.h"
#include "game/puller/register.h"
#include "game/puller/register_variants.h"

namespace game {

void RegisterGameTypes(engine::TypeRegistry& registry) {
    VESK_COMMON::RegisterFrameTypes(registry);
    RegisterPullerTypes(registry);
    VESK_CONTROLS::RegisterControlsTypes(registry);
    RegisterPullerVariantTypes(registry);
}

}  // namespace game
