/*
 * Describes the UI components to the TypeRegistry, pairing each type, field and enum value with a
 * name. The enums used by Canvas and Text are registered first, then the components with their
 * member pointers. State worked out at run time, such as a canvas's scale_ or the queued_ flags,
 * is left out, since layout passes produce it.
 */
#include "engine/ui/register.h"

#include "engine/content/registry.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/progress_bar.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_snap.h"

namespace engine {

// Canvas and RectTransform befriend exactly this function, in this namespace and with this
// signature; otherwise the pointers to their private fields would not compile.
void RegisterUiTypes(TypeRegistry& registry) {
    using namespace ui;
    RegisterEnum<CanvasRenderMode>(
        {{"ScreenSpaceOverlay", CanvasRenderMode::ScreenSpaceOverlay}, {"WorldSpace", CanvasRenderMode::WorldSpace}});
    RegisterEnum<ScreenMatchMode>({{"MatchWidthOrHeight", ScreenMatchMode::MatchWidthOrHeight},
                                   {"Expand", ScreenMatchMode::Expand},
                                   {"Shrink", ScreenMatchMode::Shrink}});
    // Each name is paired with its value, so the order here is free, unlike the order of the enum
    // itself, on which HorizontalOf and VerticalOf depend.
    RegisterEnum<TextAnchor>({{"UpperLeft", TextAnchor::UpperLeft},
                              {"UpperCenter", TextAnchor::UpperCenter},
                              {"UpperRight", TextAnchor::UpperRight},
                              {"MiddleLeft", TextAnchor::MiddleLeft},
                              {"MiddleCenter", TextAnchor::MiddleCenter},
                              {"MiddleRight", TextAnchor::MiddleRight},
                              {"LowerLeft", TextAnchor::LowerLeft},
                              {"LowerCenter", TextAnchor::LowerCenter},
                              {"LowerRight", TextAnchor::LowerRight}});

    // Writing through these pointers goes past the setters, so it does not queue a layout by
    // itself; values filled in before Awake are picked up because Awake queues the canvas.
    // matchWidthOrHeight may hold a value outside 0 to 1, as ScaleFor clamps it when used.
    registry.Type<Canvas>("Canvas")
        .Field("renderMode", &Canvas::renderMode_)
        .Field("sortingOrder", &Canvas::sortingOrder)
        .Field("referenceResolution", &Canvas::referenceResolution_)
        .Field("screenMatchMode", &Canvas::screenMatchMode_)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight_);
    // Scene files fill these before the components wake; waking queues their first layout.
    registry.Type<RectTransform>("RectTransform")
        .Field("anchorMin", &RectTransform::anchorMin_)
        .Field("anchorMax", &RectTransform::anchorMax_)
        .Field("pivot", &RectTransform::pivot_)
        .Field("anchoredPosition", &RectTransform::anchoredPosition_)
        .Field("sizeDelta", &RectTransform::sizeDelta_);
    // No layout input among these fields, so they are public and have no setters that queue
    // anything.
    registry.Type<Image>("Image")
        .Field("color", &Image::color)
        .Field("sprite", &Image::sprite)
        .Field("raycastTarget", &Image::raycastTarget);
    registry.Type<Text>("Text")
        .Field("text", &Text::text)
        .Field("fontSize", &Text::fontSize)
        .Field("color", &Text::color)
        .Field("alignment", &Text::alignment)
        .Field("raycastTarget", &Text::raycastTarget)
        .Method("SetText", &Text::SetText);
    // The start time is not listed, because OnEnable sets it afresh at each showing. Scale() copes
    // with odd values: seconds of 0 or less means full size at once, and fromScale is clamped to 0
    // to 1.
    registry.Type<PopIn>("PopIn").Field("seconds", &PopIn::seconds).Field("fromScale", &PopIn::fromScale);
    registry.Type<Button>("Button")
        .Field("interactable", &Button::interactable)
        .Field("targetGraphic", &Button::targetGraphic)
        .Field("normalColor", &Button::normalColor)
        .Field("pressedColor", &Button::pressedColor)
        .Field("disabledColor", &Button::disabledColor)
        .Field("onPress", &Button::onPress)
        .Field("onRelease", &Button::onRelease)
        .Field("onClick", &Button::onClick);
    // A value written directly to the field still reaches the fill, since ProgressBar applies it
    // in OnEnable and again in each LateUpdate.
    registry.Type<ProgressBar>("ProgressBar").Field("fill", &ProgressBar::fill).Field("value", &ProgressBar::value);
    // The string is the name the registry knows and the pointer is the member behind it, so a
    // member can be renamed here without changing its registered name.
    registry.Type<ScrollSnap>("ScrollSnap")
        .Field("content", &ScrollSnap::content)
        .Field("spacing", &ScrollSnap::spacing)
        .Field("decelerationRate", &ScrollSnap::decelerationRate)
        .Field("snapSpeedThreshold", &ScrollSnap::snapSpeedThreshold)
        .Field("snapTime", &ScrollSnap::snapTime)
        .Field("closeUpTime", &ScrollSnap::closeUpTime);
}

}  // namespace engine
