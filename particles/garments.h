#pragma once
// Garment blueprints: cloth cut to the outline of a piece of clothing from a grid of
// columns x rows cells. Every garment carries the cloth's named groups ("A1" top right, "A2" top
// left, "B1" / "B2" bottom right / left, "C1" / "C2" the middles of the right / left edges,
// "D1" / "D2" the top edge at three and one quarter of its width), each on the nearest particle
// the outline keeps, so hanging code can find a garment's corners by name whatever its shape.

#include <string>
#include <vector>

#include "particles/cloth.h"

namespace particles {

enum class GarmentShape : int32_t {
    Towel = 0,     ///< the whole rectangle
    Shirt = 1,     ///< a T: full-width sleeves over a narrower body
    Trousers = 2,  ///< a waistband over two legs with a gap between them
    Sock = 3,      ///< an L: a narrow leg on the left over a foot that runs to the right
    Dress = 4,     ///< narrow shoulders widening to a full hem
};

/// The outline as GenerateShape reads it ('#' = particle), one text per row from the top.
/// Columns and rows are raised to the smallest grid the shape needs (4 x 4; trousers 5 wide).
std::vector<std::string> GarmentMask(GarmentShape shape, int columns, int rows);

/// A garment's blueprint, in the actor's local XZ plane like every cloth (row 0, the top, at +z).
ClothBlueprint MakeGarment(GarmentShape shape, int columns, int rows, float spacing, float particleMass, float radius,
                           uint32_t filter = kFilterDefault);

}  // namespace particles
