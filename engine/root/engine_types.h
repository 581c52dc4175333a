#pragma once
// Registration of every engine folder's component types and enumerations.

namespace engine {

class TypeRegistry;

void RegisterEngineTypes(TypeRegistry& registry);

}  // namespace engine
