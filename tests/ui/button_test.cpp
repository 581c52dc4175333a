// Buttons: clicks through the pointer path, press-and-hold, the selected
// element, what lies on top, and the checking of bindings at load time.

#include "engine/ui/button.h"
#include "engine/ui/event_system.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using engine::PointerAction;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::EventSystem;

// A null argument leaves the field out altogether instead of writing an empty text, which is how
// the cases for methods without an argument and for a missing argument are built.
json BindTo(const std::string& method, const char* argument = nullptr) {
    json b = {{"target", {{"ref", "recorder"}, {"component", "Recorder"}}}, {"method", method}};
    if (argument) b["argument"] = argument;
    return b;
}

// A 200 x 100 button at the screen centre (540, 960) whose click calls HitWith("Green").
json ButtonScene(bool interactable = true) {
    // The button covers x from 440 to 640 and y from 910 to 1010; the taps in these tests are
    // chosen against those edges. Press and click are bound to different methods, so the
    // recorder's list shows which of them fired and in what order.
    json button = UiTest::Element("button", "canvas", {{"sizeDelta", {200, 100}}},
                                  {{{"type", "Image"}},
                                   {{"type", "Button"},
                                    {"interactable", interactable},
                                    {"onClick", {BindTo("HitWith", "Green")}},
                                    {"onPress", {BindTo("Hit")}}}});
    button["tag"] = "GreenButton";
    return UiTest::Scene({UiTest::CanvasEntry(),
                          button,
                          {{"id", "recorder"}, {"name", "recorder"}, {"components", {{{"type", "Recorder"}}}}}});
}

// With sameFrame set, no frame runs between down and up, so the button sees both in a single
// update.
struct TapCase {
    const char* label;
    Vec2 down, up;
    bool sameFrame;
    std::vector<std::string> calls;
};

class ButtonTap : public UiTest, public ::testing::WithParamInterface<TapCase> {};

// The frame between down and up is what makes the press and the release arrive in separate
// updates. The whole list of calls is compared, so an extra call or a wrong order fails as well as
// a missing one.
TEST_P(ButtonTap, ClicksOnlyWhenThePressStartsAndEndsOverIt) {
    const TapCase& c = GetParam();
    te.Load(ButtonScene());
    te->input().FeedPointer(PointerAction::Down, c.down);
    if (!c.sameFrame) te.Run(1);
    te->input().FeedPointer(PointerAction::Up, c.up);
    te.Run(1);
    EXPECT_EQ(Find("recorder").GetComponent<Recorder>()->calls, c.calls);
}

// The release at (600, 990) is away from the press but still inside the button, so it clicks.
// Dragging off keeps the "Hit" of the press and loses the click, and dragging on gives neither.
// The right edge is at 540 + 100 = 640, so 641 is just past it.
INSTANTIATE_TEST_SUITE_P(
    Taps, ButtonTap,
    ::testing::Values(TapCase{"over_then_over", {540, 960}, {600, 990}, false, {"Hit", "HitWith:Green"}},
                      TapCase{"over_then_elsewhere", {540, 960}, {100, 100}, false, {"Hit"}},
                      TapCase{"elsewhere_then_over", {100, 100}, {540, 960}, false, {}},
                      TapCase{"tap_within_one_frame", {540, 960}, {540, 960}, true, {"Hit", "HitWith:Green"}},
                      TapCase{"just_outside_the_right_edge", {641, 960}, {641, 960}, false, {}}),
    [](const auto& test) { return std::string(test.param.label); });

// A finger resting on the screen keeps no other finger from the buttons: a second finger's tap
// (over two frames, or within one) clicks, and the pointer stays with the resting finger.
TEST_F(UiTest, ASecondFingersTapClicksWhileAnotherRests) {
    // Both forms of the tap run against a freshly loaded scene, so the recorder starts empty each
    // time.
    for (const bool oneFrame : {false, true}) {
        SCOPED_TRACE(oneFrame ? "tap within one frame" : "tap over two frames");
        te.Load(ButtonScene());
        te->input().FeedTouch(1, engine::TouchPhase::Began, {100, 100});
        te.Run(1);
        te->input().FeedTouch(2, engine::TouchPhase::Began, {540, 960});
        if (!oneFrame) te.Run(1);
        // The second finger lifts at (560, 970), a little away from where it landed but still over
        // the button.
        te->input().FeedTouch(2, engine::TouchPhase::Ended, {560, 970});
        te.Run(1);
        EXPECT_EQ(Find("recorder").GetComponent<Recorder>()->calls, (std::vector<std::string>{"Hit", "HitWith:Green"}));
        // The second finger's tap must not take over the pointer: it still belongs to finger 1 and
        // has stayed at (100, 100), although the click happened at the centre.
        EXPECT_EQ(te->input().pointerFinger(), 1);
        EXPECT_EQ(te->input().mousePosition(), Vec2(100, 100));
        // Lifts the resting finger and runs frames so that the next pass does not begin with
        // finger 1 still down.
        te->input().FeedTouch(1, engine::TouchPhase::Ended, {100, 100});
        te.Run(2);
    }
}

TEST_F(UiTest, AHeldButtonReportsPressedAndBecomesTheSelectedElement) {
    te.Load(ButtonScene());
    Button* button = Find("button").GetComponent<Button>();
    te->input().FeedPointer(PointerAction::Down, {540, 960});
    te.Run(1);
    EXPECT_TRUE(button->isPressed());
    te.Run(10);
    EXPECT_TRUE(button->isPressed()) << "pressed while held";
    // Asserted because the lines below read the selected object's tag, which a null pointer would
    // crash on.
    ASSERT_NE(EventSystem::current()->currentSelectedGameObject(), nullptr);
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), &Find("button"));
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject()->tag(), "GreenButton");
    te->input().FeedPointer(PointerAction::Up, {540, 960});
    te.Run(1);
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), &Find("button")) << "selection stays after release";
    // A press on empty screen clears the selection, as host engines do.
    te->input().FeedPointer(PointerAction::Down, {50, 50});
    // Selection changes on the press: this pointer is still down when the selection is found
    // empty.
    te.Run(1);
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), nullptr);
}

// The press has already called "Hit" when the button is hidden, so that one call is all that may
// be in the list at the end, even though the pointer goes up over the place where the button was.
TEST_F(UiTest, AButtonHiddenWhileHeldLetsGoWithoutReleaseOrClick) {
    te.Load(ButtonScene());
    te->input().FeedPointer(PointerAction::Down, {540, 960});
    te.Run(1);
    Find("button").SetActive(false);
    // Checked before another frame runs, so hiding the button must clear the pressed state itself
    // and not leave it to the next update.
    EXPECT_FALSE(Find("button").GetComponent<Button>()->isPressed());
    te->input().FeedPointer(PointerAction::Up, {540, 960});
    te.Run(1);
    Find("button").SetActive(true);
    // Showing the button again must not bring back the press from before it was hidden.
    EXPECT_FALSE(Find("button").GetComponent<Button>()->isPressed());
    EXPECT_EQ(Find("recorder").GetComponent<Recorder>()->calls, (std::vector<std::string>{"Hit"}));
}

// The button has both onPress and onClick bound, so the empty list shows that neither fires. It is
// not selected either.
TEST_F(UiTest, ANonInteractableButtonSwallowsThePressWithoutCalling) {
    te.Load(ButtonScene(false));
    te->input().FeedPointer(PointerAction::Down, {540, 960});
    te->input().FeedPointer(PointerAction::Up, {540, 960});
    te.Run(1);
    EXPECT_TRUE(Find("recorder").GetComponent<Recorder>()->calls.empty());
    EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), nullptr);
}

TEST_F(UiTest, TheTopmostElementTakesThePress) {
    // Two full-size buttons on one canvas (the later sibling lies on top), and a
    // canvas of higher sorting order written first in the file.
    auto button = [](const std::string& id, const std::string& parent, const char* argument) {
        // Each button passes its own argument to HitWith, so the recorder's list names the button
        // that took the tap.
        return UiTest::Element(id, parent, {{"sizeDelta", {200, 100}}},
                               {{{"type", "Image"}}, {{"type", "Button"}, {"onClick", {BindTo("HitWith", argument)}}}});
    };
    // The canvas with sorting order 5 comes first in the file, so if file order alone decided, the
    // canvas with order 0 would win.
    json top = CanvasEntry(5, "top");
    json topButton = button("topButton", "top", "top");
    // Moves the button 300 up from the centre, to (540, 1260), where "overTop" lies on the lower
    // canvas. The first component must be the one that holds the anchored position for this index
    // to work.
    topButton["components"][0]["anchoredPosition"] = {0, 300};
    te.Load(
        Scene({top,
               topButton,
               CanvasEntry(0),
               button("first", "canvas", "first"),
               button("second", "canvas", "second"),
               UiTest::Element("overTop", "canvas", {{"sizeDelta", {200, 100}}, {"anchoredPosition", {0, 300}}},
                               {{{"type", "Image"}}, {{"type", "Button"}, {"onClick", {BindTo("HitWith", "low")}}}}),
               {{"id", "recorder"}, {"name", "recorder"}, {"components", {{{"type", "Recorder"}}}}}}));
    // A reference to the recorder's own list, not a copy, so the later taps show up in it and
    // clear() empties the recorder.
    auto& calls = Find("recorder").GetComponent<Recorder>()->calls;
    for (Vec2 p : {Vec2(540, 960), Vec2(540, 1260)}) {
        te->input().FeedPointer(PointerAction::Down, p);
        te->input().FeedPointer(PointerAction::Up, p);
        te.Run(1);
    }
    // The tap at the centre picks between siblings on one canvas, and the tap at y = 1260 picks
    // between canvases. One entry for each tap also shows that the covered button gets nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"HitWith:second", "HitWith:top"}));
    // Hidden, the later sibling no longer covers the earlier one.
    calls.clear();
    Find("second").SetActive(false);
    te->input().FeedPointer(PointerAction::Down, {540, 960});
    te->input().FeedPointer(PointerAction::Up, {540, 960});
    te.Run(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"HitWith:first"}));
}

// The 150 x 60 label lies over the middle of the 200 x 100 button, so the tap lands on the text.
// The label has no button of its own, and the press has to pass up to its parent.
TEST_F(UiTest, APressOnAChildTextReachesTheButtonAbove) {
    json button = Element("button", "canvas", {{"sizeDelta", {200, 100}}},
                          {{{"type", "Image"}}, {{"type", "Button"}, {"onClick", {BindTo("Hit")}}}});
    json label = Element("label", "button", {{"sizeDelta", {150, 60}}}, {{{"type", "Text"}, {"text", "PULL ROPE"}}});
    te.Load(Scene({CanvasEntry(),
                   button,
                   label,
                   {{"id", "recorder"}, {"name", "recorder"}, {"components", {{{"type", "Recorder"}}}}}}));
    te->input().FeedPointer(PointerAction::Down, {540, 960});
    te->input().FeedPointer(PointerAction::Up, {540, 960});
    te.Run(1);
    EXPECT_EQ(Find("recorder").GetComponent<Recorder>()->calls, (std::vector<std::string>{"Hit"}));
}

// The problem is the part of the error that differs from case to case; the scene, object and field
// names are the same for all of them and are checked in the test itself.
struct BadBindingCase {
    const char* label;
    json binding;
    const char* problem;
};

class BadBinding : public UiTest, public ::testing::WithParamInterface<BadBindingCase> {};

// Loads through the engine because a refusal is the expected result here, and te.Load would throw
// on it. Apart from the binding under test, the scene is the same kind that loads in the other
// tests.
TEST_P(BadBinding, IsRefusedAtLoadNamingFileObjectAndField) {
    const BadBindingCase& c = GetParam();
    json button = Element("startButton", "canvas", {{"sizeDelta", {200, 100}}},
                          {{{"type", "Image"}}, {{"type", "Button"}, {"onClick", {c.binding}}}});
    const bool ok = te->LoadSceneFromJson(
        "BindingFixture",
        Scene({CanvasEntry(),
               button,
               {{"id", "recorder"}, {"name", "recorder"}, {"components", {{{"type", "Recorder"}}}}}}));
    ASSERT_FALSE(ok);
    const std::string& e = te->loadError();
    EXPECT_NE(e.find("BindingFixture"), std::string::npos) << e;
    EXPECT_NE(e.find("\"startButton\""), std::string::npos) << e;
    EXPECT_NE(e.find("field \"onClick\""), std::string::npos) << e;
    EXPECT_NE(e.find(c.problem), std::string::npos) << e;
}

// The cases fail at different steps of resolving a binding: finding the target object, finding the
// component on it, finding the method, and matching the argument to what the method takes. Those
// that name no component make the loader look through the object's components for the method, so
// the "Fly" message speaks of the whole object and not of Recorder.
INSTANTIATE_TEST_SUITE_P(
    Bindings, BadBinding,
    ::testing::Values(
        BadBindingCase{"unknown_method", BindTo("OnTapStrat"), "Recorder has no bindable method \"OnTapStrat\""},
        BadBindingCase{"argument_to_a_method_without_one", BindTo("Hit", "Green"),
                       "Recorder.Hit takes no argument, but the binding gives \"Green\""},
        BadBindingCase{"missing_argument", BindTo("HitWith"), "Recorder.HitWith takes a text argument"},
        BadBindingCase{"argument_not_a_text",
                       {{"target", {{"ref", "recorder"}}}, {"method", "HitWith"}, {"argument", 3}},
                       "\"argument\": expected a text"},
        BadBindingCase{"target_without_that_component",
                       {{"target", {{"ref", "recorder"}, {"component", "Canvas"}}}, {"method", "Hit"}},
                       "has no Canvas component"},
        BadBindingCase{"dangling_target", {{"target", {{"ref", "nobody"}}}, {"method", "Hit"}}, "\"nobody\""},
        BadBindingCase{"no_component_with_the_method",
                       {{"target", {{"ref", "recorder"}}}, {"method", "Fly"}},
                       "no component of object \"recorder\" has a bindable method \"Fly\""}),
    [](const auto& test) { return std::string(test.param.label); });

// The target names only the object, so the loader has to find Recorder by its method "HitWith".
TEST_F(UiTest, ABindingWithoutAComponentFindsTheComponentWithTheMethod) {
    json button =
        Element("button", "canvas", {{"sizeDelta", {200, 100}}},
                {{{"type", "Image"}},
                 {{"type", "Button"},
                  {"onClick", {{{"target", {{"ref", "recorder"}}}, {"method", "HitWith"}, {"argument", "Blue"}}}}}});
    te.Load(Scene(
        {CanvasEntry(), button, {{"id", "recorder"}, {"name", "recorder"}, {"components", {{{"type", "Recorder"}}}}}}));
    // Invokes the binding directly, without a pointer or a frame, so only the resolving of the
    // binding and its argument is tested.
    Find("button").GetComponent<Button>()->onClick.at(0).Invoke();
    EXPECT_EQ(Find("recorder").GetComponent<Recorder>()->calls, (std::vector<std::string>{"HitWith:Blue"}));
}

}  // namespace
}  // namespace ui_test
