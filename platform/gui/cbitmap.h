// A bitmap loaded by resource number, reference counted: it starts with one
// reference held by its creator; every holder calls remember() when it takes
// the bitmap and forget() when it lets go, and the last forget() deletes it.
// The decoded pixels of a resource are shared by every bitmap of it in the
// module (each instance's editor loads the same skin): they are never
// written while shared and go with the last bitmap that holds them.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui/cgraphics.h"
#include "platform/gui/pixelbuffer.h"

class CDrawContext;

class CBitmap {
public:
    // A bitmap that cannot be found or decoded is empty: size 0 x 0, draws nothing.
    explicit CBitmap(std::int32_t resourceID);
    // A black bitmap to draw into, e.g. for tests.
    CBitmap(CCoord width, CCoord height);

    void remember() { ++references; }
    void forget();
    std::int32_t getNbReference() const { return references; }

    CCoord getWidth() const { return pixelData->width; }
    CCoord getHeight() const { return pixelData->height; }
    bool isLoaded() const { return pixelData->width > 0 && pixelData->height > 0; }
    std::int32_t getResourceID() const { return resourceID; }

    // Copies the part of the bitmap at offset into rect.
    virtual void draw(CDrawContext* context, const CRect& rect,
                      const CPoint& offset = CPoint(0, 0));
    // As draw, leaving out the pixels of the transparent colour.
    virtual void drawTransparent(CDrawContext* context, const CRect& rect,
                                 const CPoint& offset = CPoint(0, 0));
    virtual void drawAlphaBlend(CDrawContext* context, const CRect& rect,
                                const CPoint& offset = CPoint(0, 0), unsigned char alpha = 128);

    void setTransparentColor(const CColor& color) { transparentColor = color; }
    CColor getTransparentColor() const { return transparentColor; }

    const qzgui::PixelBuffer& pixels() const { return *pixelData; }
    // Pixels to write: shared ones are copied for this bitmap first.
    qzgui::PixelBuffer& writablePixels();
    // Whether these pixels are the ones every bitmap of the resource holds.
    bool sharesPixels() const { return sharedPixels; }

    // Bitmaps alive in the process; a diagnostic for leak tests.
    static std::int32_t liveCount();

protected:
    virtual ~CBitmap();

private:
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    std::int32_t resourceID = 0;
    std::int32_t references = 1;
    std::shared_ptr<qzgui::PixelBuffer> pixelData;
    bool sharedPixels = false;
    CColor transparentColor = kMagentaCColor;
};
