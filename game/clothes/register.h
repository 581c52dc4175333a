#pragma once
// Registers the clothes-hanging behaviours, their fields and bindable methods.

namespace engine {
class TypeRegistry;
}

void RegisterClothesTypes(engine::TypeRegistry& registry);
