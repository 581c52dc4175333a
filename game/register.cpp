#include "game/register.h"

#include "game/frame/register.h"

namespace game {

void RegisterGameTypes(engine::TypeRegistry& registry) { VESK_COMMON::RegisterFrameTypes(registry); }

}  // namespace game
