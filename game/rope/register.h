#pragma once

namespace engine {
class TypeRegistry;
}

// The wall-rope level types: rope and rod generators, tap controls, rope manager, rope,
// cutter, the small physics behaviours and the tutorial touch hand.
void RegisterWallRopeTypes(engine::TypeRegistry& registry);
