#pragma once
// Registration of the UI types.

namespace engine {

class TypeRegistry;

// Canvas, RectTransform, Image, Text, PopIn, Button, ProgressBar, ScrollSnap and their enumerations.
void RegisterUiTypes(TypeRegistry& registry);

}  // namespace engine
