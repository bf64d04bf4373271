// A one-line display of a control value as text. Drawing: the background
// bitmap at its offset when there is one, else (unless the view is
// transparent) the back colour boxed in the frame colour; 3D edges and a
// shadow text as the style asks; then the text, unless kNoTextStyle. With
// kNoDrawStyle nothing is drawn.
#pragma once

#include "platform/gui/ccontrol.h"

typedef void (*CParamDisplayConvert)(float value, char* string);
typedef void (*CParamDisplayConvertWithData)(float value, char* string, void* userData);

class CParamDisplay : public CControl {
public:
    // Room for a display text, terminator included.
    static constexpr int kTextLength = 256;

    CParamDisplay(const CRect& size, CBitmap* background = nullptr, std::int32_t style = 0);
    ~CParamDisplay() override;

    void draw(CDrawContext* context) override;

    virtual void setFont(CFont fontID) {
        font = fontID;
        setDirty(true);
    }
    CFont getFont() const { return font; }
    virtual void setFontColor(const CColor& color) {
        fontColor = color;
        setDirty(true);
    }
    CColor getFontColor() const { return fontColor; }
    virtual void setBackColor(const CColor& color) {
        backColor = color;
        setDirty(true);
    }
    CColor getBackColor() const { return backColor; }
    virtual void setFrameColor(const CColor& color) {
        frameColor = color;
        setDirty(true);
    }
    CColor getFrameColor() const { return frameColor; }
    virtual void setShadowColor(const CColor& color) {
        shadowColor = color;
        setDirty(true);
    }
    CColor getShadowColor() const { return shadowColor; }
    virtual void setHoriAlign(CHoriTxtAlign align) {
        horiTxtAlign = align;
        setDirty(true);
    }
    CHoriTxtAlign getHoriAlign() const { return horiTxtAlign; }
    virtual void setTxtFace(CTxtFace face) {
        txtFace = face;
        setDirty(true);
    }
    CTxtFace getTxtFace() const { return txtFace; }
    // On: the text is drawn without a background of its own.
    virtual void setTextTransparency(bool enabled) {
        textTransparencyEnabled = enabled;
        setDirty(true);
    }
    bool getTextTransparency() const { return textTransparencyEnabled; }
    virtual void setStyle(std::int32_t newStyle) {
        style = newStyle;
        setDirty(true);
    }
    std::int32_t getStyle() const { return style; }

    virtual void setStringConvert(CParamDisplayConvert convert);
    virtual void setStringConvert(CParamDisplayConvertWithData convert, void* userData);

    // The text for a value: the convert routine's (into an emptied buffer of
    // kTextLength characters), else the value with three decimals.
    void getDisplayText(float forValue, char* text) const;

protected:
    void drawText(CDrawContext* context, const char* string);

    CParamDisplayConvert stringConvert = nullptr;
    CParamDisplayConvertWithData stringConvertWithData = nullptr;
    void* userData = nullptr;
    CHoriTxtAlign horiTxtAlign = kCenterText;
    std::int32_t style;
    CFont font = kNormalFont;
    CTxtFace txtFace = kNormalFace;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    CColor shadowColor = kGreyCColor;
    bool textTransparencyEnabled = true;
};
