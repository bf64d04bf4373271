/*
 * Drives the controls through an offscreen window and checks what they show, store and report. A
 * bench builds one control over a strip of flat-coloured frames, so a single pixel gives the frame
 * shown. Tables of cases then cover the frame chosen for a value, and whole mouse gestures with
 * their notifications, final value and begin/end edit pair. Single tests add modified clicks, the
 * knob's circular modes, the wheel and the dirty flag. Each test makes its own bench, so
 * recordings start empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "platform/gui/offscreen/headlesswindow.h"
#include "platform/gui/toolkit.h"
#include "support/casenames.h"
#include "support/pngonfailure.h"
#include "support/recorders.h"
#include "support/testbitmaps.h"

using namespace qzgui;

namespace {

constexpr std::int32_t kTag = 7;
// The control sits away from the frame's origin, so mixing up window and control coordinates
// changes the result.
constexpr CCoord kLeft = 20, kTop = 20;

// The two movie kinds use different constructors: Movie100 is told its frame count and height,
// Movie11 is given only the bitmap.
enum class Kind { Knob, OnOff, Kick, Switch, Movie100, Movie11, Menu };

// Size of one frame, which is also the size of the control, and the number of frames in the strip.
// The knob's strip is 65 * 40 = 2600 pixels high.
struct KindInfo {
    CCoord width, frameHeight;
    std::int32_t frames;
};

KindInfo info(Kind kind) {
    switch (kind) {
        case Kind::Knob: return {40, 40, 65};
        case Kind::OnOff: return {30, 15, 2};
        case Kind::Kick: return {30, 15, 2};
        case Kind::Switch: return {90, 20, 3};
        case Kind::Movie100: return {40, 6, 100};
        case Kind::Movie11: return {40, 20, 11};
        case Kind::Menu: return {60, 16, 1};
    }
    return {};
}

// One control of a kind on an offscreen frame, drawn from a strip whose frame
// k is all stripColour(k), so a pixel tells which frame is shown.
class ControlBench {
public:
    // The strip has to be registered before the bitmap with number 5000 is created, and the owner
    // has to exist before the frame is given its address; the order of the members sees to both.
    explicit ControlBench(Kind kind, std::int32_t knobMode = kLinearMode)
        : kind(kind),
          strip(5000, makeStripBmp(info(kind).width, info(kind).frameHeight, info(kind).frames)),
          frame(200, 100, &owner) {
        owner.knobMode = knobMode;
        const KindInfo k = info(kind);
        rect = CRect(kLeft, kTop, kLeft + k.width, kTop + k.frameHeight);
        CBitmap* bitmap = new CBitmap(5000);
        switch (kind) {
            case Kind::Knob: control = new CAnimKnob(rect, &listener, kTag, 65, 40, bitmap); break;
            case Kind::OnOff: control = new COnOffButton(rect, &listener, kTag, bitmap); break;
            case Kind::Kick: control = new CKickButton(rect, &listener, kTag, 15, bitmap); break;
            case Kind::Switch:
                control = new CHorizontalSwitch(rect, &listener, kTag, 3, 20, 3, bitmap);
                break;
            case Kind::Movie100:
                control = new CMovieBitmap(rect, &listener, kTag, 100, 6, bitmap);
                break;
            // With no count passed, the frames have to follow from the bitmap: a strip 220 pixels
            // high over a rect 20 high makes 11.
            case Kind::Movie11: control = new CMovieBitmap(rect, &listener, kTag, bitmap); break;
            case Kind::Menu: {
                // The separator takes an index of its own, so "Three" is entry 3. The menu is
                // given no bitmaps, so frameShown() says nothing useful about this kind.
                auto* menu = new COptionMenu(rect, &listener, kTag, nullptr, nullptr, kPopupStyle);
                for (const char* e : {"Zero", "One", "-", "Three"}) menu->addEntry(e);
                control = menu;
                break;
            }
        }
        // Drops the creator's reference; controls that use the bitmap hold their own, and for the
        // menu this was the last one.
        bitmap->forget();
        frame->addView(control);
        // Paints once so that the control starts clean; the dirty-flag test relies on that.
        frame->redraw();
    }

    // Idles first so that a changed control is repainted, then reads one pixel just inside its
    // top-left corner and maps the colour back to a frame number.
    std::int32_t frameShown() {
        frame->idle();
        return stripFrameOf(frame.window.pixel(kLeft + 1, kTop + 1));
    }

    // Members are destroyed in reverse order, so the frame and its control go before the listener,
    // owner and strip they were given. Keep the frame declared after those three.
    Kind kind;
    ScopedBitmapResource strip;
    RecordingOwner owner;
    RecordingListener listener;
    OffscreenFrame frame;
    CRect rect;
    CControl* control = nullptr;
};

// ---- the frame shown for a value -------------------------------------------------------------

struct FrameCase {
    Kind kind;
    float value;
    std::int32_t frame;
};

const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::Knob: return "knob";
        case Kind::OnOff: return "onOff";
        case Kind::Kick: return "kick";
        case Kind::Switch: return "switch";
        case Kind::Movie100: return "movie100";
        case Kind::Movie11: return "movie11";
        case Kind::Menu: return "menu";
    }
    return "?";
}

// "knob_0p5": the kind and the value.
std::string caseName(const FrameCase& c) {
    return std::string(kindName(c.kind)) + "_" + qztest::namePart(c.value);
}

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << caseName(c) << " shows frame " << c.frame;
}

class FrameForValue : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameForValue, ShowsTheFrameOfItsKind) {
    const FrameCase& c = GetParam();
    ControlBench bench(c.kind);
    // Declared after the bench so that it is destroyed first, while the window it was given still
    // exists.
    PngOnFailure png(bench.frame.window, "frame_for_value");
    bench.control->setValue(c.value);
    EXPECT_EQ(bench.frameShown(), c.frame) << "value " << c.value;
}

// Ordered comparisons with NaN are false, so a clamp written with < and > can let it through; the
// cases expect frame 0 for it.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The fractions sit close to the rounding limits. The knob cuts off: 0.99 * 64 = 63.36 gives 63.
// The switch and the movies round: 0.3 * 2 = 0.6 gives 1 and 0.2 * 2 = 0.4 gives 0, while with 100
// frames 0.5 * 99 = 49.5 gives 50, 0.004 * 99 = 0.396 gives 0 and 0.006 * 99 = 0.594 gives 1. Knob
// and movie values outside 0 to 1 show the nearest end frame.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FrameForValue,
    ::testing::Values(
        // Knob: the whole part of value x 64.
        FrameCase{Kind::Knob, 0.0f, 0}, FrameCase{Kind::Knob, 0.5f, 32},
        FrameCase{Kind::Knob, 0.99f, 63}, FrameCase{Kind::Knob, 1.0f, 64},
        FrameCase{Kind::Knob, 1.5f, 64}, FrameCase{Kind::Knob, -0.5f, 0},
        FrameCase{Kind::Knob, kNaN, 0},
        // On/off: frame 0 for 0, frame 1 otherwise.
        FrameCase{Kind::OnOff, 0.0f, 0}, FrameCase{Kind::OnOff, 1.0f, 1},
        FrameCase{Kind::OnOff, 0.5f, 1}, FrameCase{Kind::Kick, 0.0f, 0},
        FrameCase{Kind::Kick, 1.0f, 1},
        // Switch: value x 2 rounded to nearest.
        FrameCase{Kind::Switch, 0.0f, 0}, FrameCase{Kind::Switch, 0.5f, 1},
        FrameCase{Kind::Switch, 1.0f, 2}, FrameCase{Kind::Switch, 0.3f, 1},
        FrameCase{Kind::Switch, 0.2f, 0},
        // Movie bitmap: value x (frames - 1) rounded, held at the ends.
        FrameCase{Kind::Movie100, 0.0f, 0}, FrameCase{Kind::Movie100, 0.5f, 50},
        FrameCase{Kind::Movie100, 0.004f, 0}, FrameCase{Kind::Movie100, 0.006f, 1},
        FrameCase{Kind::Movie100, 1.0f, 99}, FrameCase{Kind::Movie100, 2.0f, 99},
        FrameCase{Kind::Movie100, -1.0f, 0}, FrameCase{Kind::Movie100, kNaN, 0},
        FrameCase{Kind::Movie11, 0.5f, 5}, FrameCase{Kind::Movie11, 0.96f, 10}),
    [](const auto& info) { return caseName(info.param); });

// ---- gestures: notifications, final value, edits ---------------------------------------------

struct Event {
    enum Type { Down, Move, Up } type;
    CCoord dx, dy;  // from the control's top-left corner
    CButtonState buttons;
};

// One scripted gesture with everything it must cause. The lists are compared whole, so a missing,
// extra or reordered notification fails.
struct GestureCase {
    const char* name;
    Kind kind;
    float initial;
    std::vector<Event> events;
    std::vector<float> notified;
    // A menu stores the entry's index, so this can be 3; the other kinds stay within 0 to 1.
    float final;
    bool edited;  // a beginEdit/endEdit pair framed the gesture
    // Index of the entry the popup is answered with; -1 dismisses it. Only menu cases set it.
    std::int32_t popupAnswer = -1;
};

void PrintTo(const GestureCase& c, std::ostream* os) {
    *os << c.name;
}

Event down(CCoord x, CCoord y, CButtonState b = kLButton) {
    return {Event::Down, x, y, b};
}
Event move(CCoord x, CCoord y, CButtonState b = kLButton) {
    return {Event::Move, x, y, b};
}
Event up(CCoord x, CCoord y, CButtonState b = kLButton) {
    return {Event::Up, x, y, b};
}

class Gesture : public ::testing::TestWithParam<GestureCase> {};

TEST_P(Gesture, NotifiesAsTheEditorExpects) {
    const GestureCase& c = GetParam();
    ControlBench bench(c.kind);
    PngOnFailure png(bench.frame.window, std::string("gesture_") + c.name);
    bench.control->setValue(c.initial);
    // Ctrl-click sends the knob here: from 0.8 it reports 0.3 once, and from 0.3 it reports
    // nothing.
    bench.control->setDefaultValue(0.3f);
    // Queued before the events, because the popup opens and is answered within the mouse press.
    bench.frame.window.answerPopup(c.popupAnswer);
    for (const Event& e : c.events) {
        // Offsets may leave the control: knobDragUp ends at window y 10, above the knob's top at
        // 20, and still expects 0.7. A pressed control therefore has to go on receiving moves.
        const CCoord x = kLeft + e.dx, y = kTop + e.dy;
        if (e.type == Event::Down) bench.frame.window.mouseDown(x, y, e.buttons);
        if (e.type == Event::Move) bench.frame.window.mouseMove(x, y, e.buttons);
        if (e.type == Event::Up) bench.frame.window.mouseUp(x, y, e.buttons);
    }
    const std::vector<float> got = bench.listener.values();
    // Stops here on a mismatch, since the loop below indexes both lists.
    ASSERT_EQ(got.size(), c.notified.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.notified[i]) << i;
    for (const auto& change : bench.listener.changes) EXPECT_EQ(change.tag, kTag);
    EXPECT_FLOAT_EQ(bench.control->getValue(), c.final);
    // One pair frames the whole gesture however many moves it has. It is also expected when the
    // value doesn't change, as with a dismissed menu, but not when the button is ignored.
    const std::vector<std::string> framed = {"begin 7", "end 7"};
    EXPECT_EQ(bench.owner.edits, c.edited ? framed : std::vector<std::string>{});
}

// A knob drag adds distance / 200: knobDragRight first goes from x 5 to 30, so 0.2 + 25 / 200 =
// 0.325, and the release at the last position reports nothing. With Shift, 100 pixels give only
// 0.05. knobHeldAtTheBottom reports 0 once, as its second move changes nothing. The switch is 90
// wide, so x 25, 40 and 70 fall in different thirds, and moves within a third are silent. A menu
// reports a chosen entry even if it is already current, but not the separator at 2 or index 4,
// past its four entries.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Gesture,
    ::testing::Values(
        GestureCase{"onOffTogglesOn", Kind::OnOff, 0, {down(5, 5), up(5, 5)}, {1}, 1, true},
        GestureCase{"onOffTogglesOff", Kind::OnOff, 1, {down(5, 5), up(5, 5)}, {0}, 0, true},
        GestureCase{"onOffIgnoresRightButton",
                    Kind::OnOff,
                    0,
                    {down(5, 5, kRButton), up(5, 5, kRButton)},
                    {},
                    0,
                    false},
        GestureCase{"kickPlainClick", Kind::Kick, 0, {down(5, 5), up(5, 5)}, {1, 0}, 0, true},
        GestureCase{"kickLeavesAndComesBack",
                    Kind::Kick,
                    0,
                    {down(5, 5), move(50, 5), move(6, 5), up(6, 5)},
                    {1, 0, 1, 0},
                    0,
                    true},
        // Released away from the button: the fall-back and the release both report 0.
        GestureCase{"kickReleasedOutside",
                    Kind::Kick,
                    0,
                    {down(5, 5), move(5, 40), up(5, 40)},
                    {1, 0, 0},
                    0,
                    true},
        GestureCase{"kickIgnoresRightButton", Kind::Kick, 0, {down(5, 5, kRButton)}, {}, 0, false},
        // Linear knob: 200 pixels for the whole range, right and up raise the value.
        GestureCase{"knobDragRight",
                    Kind::Knob,
                    0.2f,
                    {down(5, 5), move(30, 5), move(55, 5), move(80, 5), move(105, 5), up(105, 5)},
                    {0.325f, 0.45f, 0.575f, 0.7f},
                    0.7f,
                    true},
        GestureCase{"knobDragUp",
                    Kind::Knob,
                    0.5f,
                    {down(5, 30), move(5, -10), up(5, -10)},
                    {0.7f},
                    0.7f,
                    true},
        GestureCase{"knobHeldAtTheBottom",
                    Kind::Knob,
                    0.1f,
                    {down(5, 5), move(5, 45), move(5, 85), up(5, 85)},
                    {0.0f},
                    0.0f,
                    true},
        GestureCase{"knobFineWithShift",
                    Kind::Knob,
                    0.5f,
                    {down(5, 5, kLButton | kShift), move(105, 5, kLButton | kShift),
                     up(105, 5, kLButton | kShift)},
                    {0.55f},
                    0.55f,
                    true},
        GestureCase{"knobCtrlClickToDefault",
                    Kind::Knob,
                    0.8f,
                    {down(5, 5, kLButton | kControl), move(90, 5, kLButton | kControl),
                     up(90, 5, kLButton | kControl)},
                    {0.3f},
                    0.3f,
                    true},
        GestureCase{"knobCtrlClickAtDefault",
                    Kind::Knob,
                    0.3f,
                    {down(5, 5, kLButton | kControl), up(5, 5, kLButton | kControl)},
                    {},
                    0.3f,
                    true},
        GestureCase{"knobIgnoresRightButton",
                    Kind::Knob,
                    0.5f,
                    {down(5, 5, kRButton), move(90, 5, kRButton), up(90, 5, kRButton)},
                    {},
                    0.5f,
                    false},
        // Switch: the pointer's third of the width picks the position.
        GestureCase{
            "switchClickRightThird", Kind::Switch, 0, {down(85, 5), up(85, 5)}, {1}, 1, true},
        GestureCase{"switchClickMiddleThird",
                    Kind::Switch,
                    0,
                    {down(45, 5), up(45, 5)},
                    {0.5f},
                    0.5f,
                    true},
        GestureCase{
            "switchClickSamePosition", Kind::Switch, 0, {down(5, 5), up(5, 5)}, {}, 0, true},
        GestureCase{"switchDragAcross",
                    Kind::Switch,
                    0,
                    {down(25, 5), move(40, 5), move(55, 5), move(70, 5), move(85, 5), move(200, 5),
                     up(200, 5)},
                    {0.5f, 1},
                    1,
                    true},
        GestureCase{
            "movieIgnoresClicks", Kind::Movie100, 0.4f, {down(5, 3), up(5, 3)}, {}, 0.4f, false},
        GestureCase{"menuChoosesAnEntry", Kind::Menu, 0, {down(5, 5), up(5, 5)}, {3}, 3, true, 3},
        GestureCase{"menuOpensOnRightButton",
                    Kind::Menu,
                    0,
                    {down(5, 5, kRButton), up(5, 5, kRButton)},
                    {1},
                    1,
                    true,
                    1},
        GestureCase{"menuSameEntryAgain", Kind::Menu, 1, {down(5, 5)}, {1}, 1, true, 1},
        GestureCase{"menuSeparatorCannotBeChosen", Kind::Menu, 1, {down(5, 5)}, {}, 1, true, 2},
        GestureCase{"menuDismissed", Kind::Menu, 1, {down(5, 5)}, {}, 1, true, -1},
        GestureCase{"menuAnswerPastTheEnd", Kind::Menu, 1, {down(5, 5)}, {}, 1, true, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- single behaviours ------------------------------------------------------------------------

TEST(Controls, ListenerCanTakeAModifiedClick) {
    ControlBench bench(Kind::OnOff);
    bench.listener.takeModifierClicks = true;
    bench.frame.window.click(kLeft + 5, kTop + 5, kLButton | kAlt);
    // The listener took the click: it is recorded with its full button state, and the control
    // neither changes nor notifies.
    EXPECT_EQ(bench.listener.modifierClicks, std::vector<CButtonState>{kLButton | kAlt});
    EXPECT_TRUE(bench.listener.changes.empty());
    EXPECT_FLOAT_EQ(bench.control->getValue(), 0.0f);

    // Answering 0 leaves the click to the control.
    bench.listener.takeModifierClicks = false;
    bench.frame.window.click(kLeft + 5, kTop + 5, kLButton | kAlt);
    EXPECT_FLOAT_EQ(bench.control->getValue(), 1.0f);
}

struct CircularCase {
    std::int32_t mode;
    // Window y grows downwards, so y -15 is above the centre.
    CCoord x, y;  // relative to the knob's centre
    float expected;
};

// "circular_15_0": the mode and the click's place.
std::string caseName(const CircularCase& c) {
    const char* mode = c.mode == kCircularMode           ? "circular"
                       : c.mode == kRelativeCircularMode ? "relativeCircular"
                                                         : "linear";
    return std::string(mode) + "_" + qztest::namePart(c.x) + "_" + qztest::namePart(c.y);
}

void PrintTo(const CircularCase& c, std::ostream* os) {
    *os << caseName(c) << " gives " << c.expected;
}

class KnobModes : public ::testing::TestWithParam<CircularCase> {};

TEST_P(KnobModes, ClickFollowsTheAngleOnlyInCircularMode) {
    const CircularCase& c = GetParam();
    ControlBench bench(Kind::Knob, c.mode);
    // None of the circular cases expects 0.25, so a press that leaves the value alone can be told
    // from one that sets it.
    bench.control->setValue(0.25f);
    bench.frame.window.mouseDown(kLeft + 20 + c.x, kTop + 20 + c.y);
    EXPECT_NEAR(bench.control->getValue(), c.expected, 1e-4);
    bench.frame.window.mouseUp(kLeft + 20 + c.x, kTop + 20 + c.y);
}

// The dial sweeps 300 degrees clockwise, with 0.5 at the top and a 60-degree gap at the bottom.
// The right side is 90 degrees past the top: 0.5 + 90 / 300 = 0.8. The point (-5, 15) lies about
// 18 degrees left of straight down, inside the gap's left half, and so is held at 0. The relative
// and linear modes keep 0.25, because a press alone doesn't move them.
INSTANTIATE_TEST_SUITE_P(Modes, KnobModes,
                         ::testing::Values(CircularCase{kCircularMode, 0, -15, 0.5f},
                                           CircularCase{kCircularMode, 15, 0, 0.8f},
                                           CircularCase{kCircularMode, -5, 15, 0.0f},
                                           CircularCase{kRelativeCircularMode, 15, 0, 0.25f},
                                           CircularCase{kLinearMode, 15, 0, 0.25f}),
                         [](const auto& info) { return caseName(info.param); });

TEST(Controls, RelativeCircularKnobFollowsTheChangeOfAngle) {
    ControlBench bench(Kind::Knob, kRelativeCircularMode);
    bench.control->setValue(0.25f);
    const CCoord cx = kLeft + 20, cy = kTop + 20;
    bench.frame.window.mouseDown(cx, cy - 15);  // top
    bench.frame.window.mouseMove(cx + 15, cy);  // a quarter turn clockwise: +90 of 300 degrees
    bench.frame.window.mouseUp(cx + 15, cy);
    // Only the change of angle counts: 0.25 + 0.3 = 0.55, where the absolute angle would give 0.8.
    EXPECT_NEAR(bench.control->getValue(), 0.25f + 90.0f / 300.0f, 1e-4);
}

TEST(Controls, KnobWheelStepsWithinRange) {
    ControlBench bench(Kind::Knob);
    bench.control->setValue(0.95f);
    // One notch is 0.1, so 0.95 would pass the end and is held at 1; two notches back then give
    // 0.8.
    EXPECT_TRUE(bench.frame.window.wheel(kLeft + 5, kTop + 5, 1.0f));
    EXPECT_EQ(bench.listener.values(), std::vector<float>{1.0f});
    EXPECT_TRUE(bench.frame.window.wheel(kLeft + 5, kTop + 5, -2.0f));
    EXPECT_NEAR(bench.control->getValue(), 0.8f, 1e-6);
    // Each of the two wheel turns that hit the knob adds its own begin and end.
    EXPECT_EQ(bench.owner.edits.size(), 4u);
    EXPECT_FALSE(bench.frame.window.wheel(5, 5, 1.0f));  // nothing there
}

TEST(Controls, SetValueMarksDirtyOnlyOnChangeAndNeverNotifies) {
    ControlBench bench(Kind::Knob);
    EXPECT_FALSE(bench.control->isDirty());
    // A fresh knob already holds 0, so setting 0 is no change.
    bench.control->setValue(0.0f);
    EXPECT_FALSE(bench.control->isDirty());
    bench.control->setValue(0.5f);
    EXPECT_TRUE(bench.control->isDirty());
    EXPECT_TRUE(bench.listener.changes.empty());
}

}  // namespace
