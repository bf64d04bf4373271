// A one-line text display showing a string the program hands it (the program
// name), drawn as a filled box one pixel larger than the control on every
// side with the text in it; never a bitmap, frame, 3D edge or shadow text.
#pragma once

#include "platform/gui/cparamdisplay.h"

class CStaticText : public CParamDisplay {
public:
    CStaticText(const CRect& size, CBitmap* background = nullptr, std::int32_t style = 0);
    ~CStaticText() override;

    // Copies at most 255 characters; marks the control dirty even when the text
    // is the same.
    void setText(const char* newText);
    const char* getText() const { return text; }

    void draw(CDrawContext* context) override;

private:
    char text[256];
};
