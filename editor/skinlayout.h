// The editor window's layout, written once: its size, the ten skin bitmaps
// (resource number, frame size, frame count), and every view the window
// opens with, in drawing order (kind, rectangle, tag, bitmap). The editor
// builds its window from it and qz-skin draws the bitmaps to it. Plain
// numbers only, so the skin program needs no toolkit.
#pragma once

#include <cstdint>

#include "plugin/parameterinfo.h"

constexpr int kEditorWidth = 660;
constexpr int kEditorHeight = 289;

// Control tags: 1 to 8 are the parameter indices they edit, 15 to 17 the
// meter read-outs they show.
enum : std::int32_t {
    kTagBypass = kParamBypass,
    kTagThreshold = kParamThreshold,
    kTagRange = kParamRange,
    kTagFrequency = kParamFrequency,
    kTagListen = kParamListen,
    kTagMasterLevel = kParamMasterLevel,
    kTagFilterMode = kParamFilterMode,
    kTagMeterMode = kParamMeterMode,
    kTagPresetMenu = 10,
    kTagSaveMenu = 11,
    kTagNextPreset = 12,
    kTagPreviousPreset = 13,
    kTagUtilityMenu = 14,
    kTagMainMeter = kMeterMain,
    kTagLedLeft = kMeterLedA,
    kTagLedRight = kMeterLedB,
};

// Bitmap resources of the skin.
enum : std::int32_t {
    kBitmapBackground = 10001,
    kBitmapKnob = 10002,
    kBitmapBypass = 10200,
    kBitmapListen = 10201,
    kBitmapArrowLeft = 10300,
    kBitmapArrowRight = 10301,
    kBitmapMeterSource = 20000,
    kBitmapFilterMode = 20001,
    kBitmapMainMeter = 30000,
    kBitmapLed = 30001,
};

namespace skinlayout {

// A skin bitmap: frames of one size stacked top to bottom.
struct Strip {
    std::int32_t id;
    int width;
    int frameHeight;
    int frames;
    constexpr int height() const { return frameHeight * frames; }
};

// All ten, in resource-number order.
inline constexpr Strip kStrips[] = {
    {kBitmapBackground, kEditorWidth, kEditorHeight, 1},
    {kBitmapKnob, 67, 67, 65},
    {kBitmapBypass, 61, 15, 2},
    {kBitmapListen, 60, 15, 2},
    {kBitmapArrowLeft, 19, 18, 2},
    {kBitmapArrowRight, 19, 18, 2},
    {kBitmapMeterSource, 94, 27, 3},
    {kBitmapFilterMode, 62, 27, 2},
    {kBitmapMainMeter, 99, 61, 100},
    {kBitmapLed, 37, 62, 11},
};

constexpr const Strip& strip(std::int32_t id) {
    for (const Strip& s : kStrips)
        if (s.id == id) return s;
    return kStrips[0];
}

// Right and bottom are exclusive, as in the toolkit's rectangles.
struct Box {
    int left, top, right, bottom;
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
};

enum class ViewKind {
    kButtonMenu,    // a menu that opens on a click; draws nothing
    kStaticText,    // the program name
    kKickButton,    // frames: released, pressed
    kParamDisplay,  // the hint line, over the background
    kOnOffButton,   // frames: off, on
    kAnimKnob,      // one frame per step
    kHorizontalSwitch,
    kMovieBitmap,  // one frame per step
};

struct View {
    ViewKind kind;
    Box rect;
    std::int32_t tag;     // 0: none
    std::int32_t bitmap;  // 0: none
};

// The views of an open editor, in the frame's (drawing) order.
enum ViewIndex {
    kSaveMenuView,
    kProgramNameView,
    kPresetMenuView,
    kPreviousView,
    kNextView,
    kUtilityMenuView,
    kHintView,
    kBypassView,
    kFilterModeView,
    kListenView,
    kThresholdView,
    kRangeView,
    kFrequencyView,
    kMasterView,
    kMeterModeView,
    kMainMeterView,
    kLedLeftView,
    kLedRightView,
    kViewCount
};

inline constexpr View kViews[kViewCount] = {
    {ViewKind::kButtonMenu, {183, 6, 222, 23}, kTagSaveMenu, 0},
    {ViewKind::kStaticText, {245, 7, 415, 21}, 0, 0},
    // Over the program name: a click on the name opens the preset menu.
    {ViewKind::kButtonMenu, {245, 7, 415, 21}, kTagPresetMenu, 0},
    {ViewKind::kKickButton, {224, 6, 243, 24}, kTagPreviousPreset, kBitmapArrowLeft},
    {ViewKind::kKickButton, {418, 6, 437, 24}, kTagNextPreset, kBitmapArrowRight},
    {ViewKind::kButtonMenu, {438, 6, 477, 22}, kTagUtilityMenu, 0},
    // Reaches 8 pixels past the window's right edge, never seen.
    {ViewKind::kParamDisplay, {485, 5, 668, 26}, 0, kBitmapBackground},
    {ViewKind::kOnOffButton, {554, 127, 615, 142}, kTagBypass, kBitmapBypass},
    {ViewKind::kOnOffButton, {391, 222, 453, 249}, kTagFilterMode, kBitmapFilterMode},
    {ViewKind::kOnOffButton, {399, 72, 459, 87}, kTagListen, kBitmapListen},
    {ViewKind::kAnimKnob, {249, 67, 316, 134}, kTagThreshold, kBitmapKnob},
    {ViewKind::kAnimKnob, {249, 183, 316, 250}, kTagRange, kBitmapKnob},
    {ViewKind::kAnimKnob, {390, 125, 457, 192}, kTagFrequency, kBitmapKnob},
    {ViewKind::kAnimKnob, {543, 181, 610, 248}, kTagMasterLevel, kBitmapKnob},
    {ViewKind::kHorizontalSwitch, {74, 232, 168, 259}, kTagMeterMode, kBitmapMeterSource},
    {ViewKind::kMovieBitmap, {72, 122, 171, 183}, kTagMainMeter, kBitmapMainMeter},
    {ViewKind::kMovieBitmap, {533, 54, 570, 116}, kTagLedLeft, kBitmapLed},
    {ViewKind::kMovieBitmap, {585, 54, 622, 116}, kTagLedRight, kBitmapLed},
};

constexpr const View& view(ViewIndex index) {
    return kViews[index];
}

// The view that edits parameter 1 to 8; kViewCount for any other index.
constexpr ViewIndex parameterView(std::int32_t index) {
    for (int i = 0; i < kViewCount; ++i)
        if (kViews[i].tag == index && index >= kTagBypass && index <= kTagMeterMode)
            return static_cast<ViewIndex>(i);
    return kViewCount;
}

}  // namespace skinlayout
