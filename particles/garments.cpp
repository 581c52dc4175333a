#include "particles/garments.h"

#include <algorithm>
#include <cmath>

namespace particles {

std::vector<std::string> GarmentMask(GarmentShape shape, int columns, int rows) {
    int c = std::max(columns, shape == GarmentShape::Trousers ? 5 : 4);
    int r = std::max(rows, 4);
    std::vector<std::string> mask(r, std::string(c, '#'));
    auto clear = [&](int i, int j) { mask[j][i] = '.'; };
    switch (shape) {
    case GarmentShape::Towel:
        break;
    case GarmentShape::Shirt: {
        // The sleeves take the top 40 % of the rows; the body keeps the middle half of the width.
        int sleeveRows = std::max(1, (r * 2) / 5);
        int inset = std::max(1, c / 4);
        for (int j = sleeveRows; j < r; ++j)
            for (int i = 0; i < c; ++i)
                if (i < inset || i >= c - inset) clear(i, j);
        break;
    }
    case GarmentShape::Trousers: {
        // A waistband of about a third of the rows, then one or two empty middle columns.
        int waist = std::max(1, r / 3);
        int gap0 = (c - 1) / 2, gap1 = c / 2;
        for (int j = waist; j < r; ++j)
            for (int i = gap0; i <= gap1; ++i) clear(i, j);
        break;
    }
    case GarmentShape::Sock: {
        // The leg is the left 55 % of the width down to the foot, which is the last third of the rows.
        int leg = std::max(2, static_cast<int>(std::ceil(0.55f * static_cast<float>(c))));
        int foot = r - std::max(1, r / 3);
        for (int j = 0; j < foot; ++j)
            for (int i = leg; i < c; ++i) clear(i, j);
        break;
    }
    case GarmentShape::Dress: {
        // Half the width at the shoulders, widening row by row to the full hem.
        for (int j = 0; j < r; ++j) {
            float t = static_cast<float>(j) / static_cast<float>(r - 1);
            float half = 0.5f * static_cast<float>(c) * (0.5f + 0.5f * t);
            float mid = 0.5f * static_cast<float>(c - 1);
            for (int i = 0; i < c; ++i)
                if (std::fabs(static_cast<float>(i) - mid) > half - 0.5f + 1e-4f) clear(i, j);
        }
        break;
    }
    }
    return mask;
}

ClothBlueprint MakeGarment(GarmentShape shape, int columns, int rows, float spacing, float particleMass, float radius,
                           uint32_t filter) {
    ClothBlueprint bp;
    bp.GenerateShape(GarmentMask(shape, columns, rows), spacing, particleMass, radius, filter);
    return bp;
}

}  // namespace particles
