#pragma once
// The drawn UI elements: an image (a coloured or pictured rectangle) and a text.
// Both fill their object's rectangle; raycastTarget makes them catch the pointer.

#include <string>

#include "engine/content/codecs.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/render_types.h"

namespace engine::ui {

class Image : public Behaviour {
public:
    Color color{1, 1, 1, 1};
    SpriteRef sprite;  // none: a plain rectangle of the colour
    bool raycastTarget = true;
};

// Where the lines sit in the text's rectangle.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};
render::HAlign HorizontalOf(TextAnchor a);
render::VAlign VerticalOf(TextAnchor a);

// UTF-8 text with '\n' line breaks, drawn in the renderer's UI font (content/fonts/DejaVuSans.ttf).
class Text : public Behaviour {
public:
    std::string text;
    float fontSize = 40;  // canvas units per em
    Color color{0, 0, 0, 1};
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool raycastTarget = true;

    void SetText(std::string value) { text = std::move(value); }
};

// Makes its element and everything on it grow into place each time it is shown: drawn from
// `fromScale` of its size to full size over `seconds`, easing out. Drawn only: presses hit
// the laid-out rectangle from the first frame.
class PopIn : public Behaviour {
public:
    float seconds = 0.22f;
    float fromScale = 0.8f;

    void OnEnable() override;
    // The share of its size it is drawn at now (1 once grown).
    float Scale() const;

private:
    double shownAt_ = 0;
};

}  // namespace engine::ui
