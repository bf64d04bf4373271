/*
 * Loads a bitmap's pixels once at construction and hands them to a drawing context's blit in one
 * of three modes. Lifetime follows the reference count, while a process-wide counter is raised in
 * both constructors and lowered in the destructor. Drawing with no context or an empty bitmap does
 * nothing.
 */
#include "platform/gui/cbitmap.h"

#include <atomic>

#include "platform/gui/bmp.h"
#include "platform/gui/cdrawcontext.h"
#include "platform/gui/resources.h"

namespace {
std::atomic<std::int32_t> gLiveBitmaps{0};
}

CBitmap::CBitmap(std::int32_t resourceID) : resourceID(resourceID) {
    ++gLiveBitmaps;
    qzgui::ResourceData resource;
    // A failed lookup or decode is not reported here; callers find out through isLoaded().
    if (qzgui::findBitmapResource(resourceID, resource))
        qzgui::decodeBmp24(resource.data, resource.size, pixelData);
}

CBitmap::CBitmap(CCoord width, CCoord height) : pixelData(width, height, 0) {
    ++gLiveBitmaps;
}

CBitmap::~CBitmap() {
    --gLiveBitmaps;
}

void CBitmap::forget() {
    // The object may be gone after this line, so a caller must not use it without holding another
    // reference.
    if (--references <= 0) delete this;
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) {
    if (context && isLoaded()) context->blit(pixelData, rect, offset, qzgui::BlitMode::Opaque);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset) {
    if (context && isLoaded())
        context->blit(pixelData, rect, offset, qzgui::BlitMode::ColourKey,
                      qzgui::packRgb(transparentColor));
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset,
                             unsigned char alpha) {
    if (context && isLoaded())
        context->blit(pixelData, rect, offset, qzgui::BlitMode::Alpha, 0, alpha);
}

std::int32_t CBitmap::liveCount() {
    return gLiveBitmaps.load();
}
