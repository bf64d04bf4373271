// Basic types of the widget toolkit: coordinates, rectangles, colours, fonts,
// mouse buttons and the style bits shared by the controls.
#pragma once

#include <cstdint>

typedef std::int32_t CCoord;

struct CPoint {
    CPoint() = default;
    CPoint(CCoord h, CCoord v) : h(h), v(v) {}

    CPoint& offset(CCoord dh, CCoord dv) {
        h += dh;
        v += dv;
        return *this;
    }
    bool operator==(const CPoint& other) const { return h == other.h && v == other.v; }
    bool operator!=(const CPoint& other) const { return !(*this == other); }

    CCoord h = 0;
    CCoord v = 0;
};

// Right and bottom are exclusive.
struct CRect {
    CRect() = default;
    CRect(CCoord left, CCoord top, CCoord right, CCoord bottom)
        : left(left), top(top), right(right), bottom(bottom) {}

    CCoord width() const { return right - left; }
    CCoord height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }

    CRect& offset(CCoord dh, CCoord dv) {
        left += dh;
        right += dh;
        top += dv;
        bottom += dv;
        return *this;
    }
    CRect& moveTo(CCoord h, CCoord v) { return offset(h - left, v - top); }
    CRect& inset(CCoord dh, CCoord dv) {
        left += dh;
        right -= dh;
        top += dv;
        bottom -= dv;
        return *this;
    }
    bool pointInside(const CPoint& where) const {
        return where.h >= left && where.h < right && where.v >= top && where.v < bottom;
    }
    // The common part; empty (all zero) when they do not meet.
    CRect intersection(const CRect& other) const {
        CRect r(left > other.left ? left : other.left, top > other.top ? top : other.top,
                right < other.right ? right : other.right,
                bottom < other.bottom ? bottom : other.bottom);
        return r.isEmpty() ? CRect() : r;
    }
    bool rectOverlap(const CRect& other) const { return !intersection(other).isEmpty(); }
    CRect unionWith(const CRect& other) const {
        if (isEmpty()) return other;
        if (other.isEmpty()) return *this;
        return CRect(left < other.left ? left : other.left, top < other.top ? top : other.top,
                     right > other.right ? right : other.right,
                     bottom > other.bottom ? bottom : other.bottom);
    }
    bool operator==(const CRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const CRect& o) const { return !(*this == o); }

    CCoord left = 0;
    CCoord top = 0;
    CCoord right = 0;
    CCoord bottom = 0;
};

struct CColor {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
    unsigned char alpha;

    bool operator==(const CColor& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const CColor& o) const { return !(*this == o); }
};

constexpr CColor kTransparentCColor = {255, 255, 255, 0};
constexpr CColor kBlackCColor = {0, 0, 0, 255};
constexpr CColor kWhiteCColor = {255, 255, 255, 255};
constexpr CColor kGreyCColor = {127, 127, 127, 255};
constexpr CColor kRedCColor = {255, 0, 0, 255};
constexpr CColor kGreenCColor = {0, 255, 0, 255};
constexpr CColor kBlueCColor = {0, 0, 255, 255};
constexpr CColor kYellowCColor = {255, 255, 0, 255};
constexpr CColor kCyanCColor = {0, 255, 255, 255};
constexpr CColor kMagentaCColor = {255, 0, 255, 255};

// The standard font table. Sizes are pixel heights of the em square.
enum CFont : std::int32_t {
    kSystemFont = 0,           // Arial 12, bold
    kNormalFontVeryBig = 1,    // Arial 18
    kNormalFontBig = 2,        // Arial 14
    kNormalFont = 3,           // Arial 12
    kNormalFontSmall = 4,      // Arial 11
    kNormalFontSmaller = 5,    // Arial 10
    kNormalFontVerySmall = 6,  // Arial 9
    kSymbolFont = 7,           // Arial 13
    kNumStandardFonts = 8
};

typedef std::int32_t CTxtFace;
enum : CTxtFace { kNormalFace = 0, kBoldFace = 1, kItalicFace = 2, kUnderlineFace = 4 };

enum CHoriTxtAlign : std::int32_t { kLeftText = 0, kCenterText = 1, kRightText = 2 };

// Mouse buttons and modifier keys held during an event.
typedef std::int32_t CButtonState;
enum : CButtonState {
    kLButton = 1 << 0,
    kMButton = 1 << 1,
    kRButton = 1 << 2,
    kShift = 1 << 3,
    kControl = 1 << 4,
    kAlt = 1 << 5,
    kApple = 1 << 6,
    kDoubleClick = 1 << 7
};
constexpr CButtonState kModifierKeys = kShift | kControl | kAlt | kApple;

enum CMouseEventResult : std::int32_t {
    kMouseEventNotHandled = 0,
    // The view wants the moves and the release of this gesture.
    kMouseEventHandled = 1,
    // The gesture is complete already.
    kMouseDownEventHandledButDontNeedMovedOrUpEvents = 2
};

// Style bits of controls and displays.
enum : std::int32_t {
    k3DIn = 1 << 0,
    k3DOut = 1 << 1,
    kShadowText = 1 << 2,
    kCheckStyle = 1 << 3,
    kNoFrame = 1 << 4,
    kPopupStyle = 1 << 9,    // 512: a pop-up opens with its top-left corner at the control's
    kNoTextStyle = 1 << 11,  // 0x800
    kNoDrawStyle = 1 << 12   // 0x1000
};

// How a knob follows the mouse.
enum : std::int32_t { kCircularMode = 0, kRelativeCircularMode = 1, kLinearMode = 2 };

// A key event as the host reports it.
struct CKeyCode {
    std::int32_t character;
    unsigned char virt;
    unsigned char modifier;
};
