#pragma once
namespace engine {
class TypeRegistry;
}
namespace game {
// Registers every component type of the game for scene files.
void RegisterGameTypes(engine::TypeRegistry& registry);
}  // namespace game
