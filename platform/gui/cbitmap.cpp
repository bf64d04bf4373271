/*
 * Bitmaps here draw from pixel buffers that are decoded once per resource and then shared. The
 * constructor given a resource number searches a mutex-guarded list of weak pointers and decodes
 * only when no live buffer matches. Drawing reads the shared buffer, while writablePixels() first
 * gives the bitmap a copy of its own. The reference count decides when a bitmap goes, and a buffer
 * goes with its last holder.
 */
#include "platform/gui/cbitmap.h"

#include <atomic>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/gui/bmp.h"
#include "platform/gui/cdrawcontext.h"
#include "platform/gui/resources.h"

namespace {
std::atomic<std::int32_t> gLiveBitmaps{0};

// The decoded resources in use, by id and by the bytes registered for it (a
// test may register other bytes under an id).
struct DecodedResource {
    std::int32_t id;
    const unsigned char* data;
    std::size_t size;
    // Weak, so the list keeps no pixels alive; a dead entry stays until the next lookup erases it.
    std::weak_ptr<qzgui::PixelBuffer> pixels;
};

std::mutex& decodedLock() {
    static std::mutex lock;
    return lock;
}

std::vector<DecodedResource>& decoded() {
    static std::vector<DecodedResource> resources;
    return resources;
}

// The pixels of a resource, decoded by the first bitmap that asks for them
// while none holds them; null when there is no such resource.
std::shared_ptr<qzgui::PixelBuffer> sharedResourcePixels(std::int32_t id) {
    qzgui::ResourceData resource;
    if (!qzgui::findBitmapResource(id, resource)) return nullptr;
    std::lock_guard<std::mutex> hold(decodedLock());
    std::vector<DecodedResource>& all = decoded();
    std::shared_ptr<qzgui::PixelBuffer> pixels;
    // Backwards, so that an erase shifts only entries already visited.
    for (std::size_t i = all.size(); i-- > 0;) {
        if (all[i].pixels.expired()) {
            all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (all[i].id == id && all[i].data == resource.data &&
                   all[i].size == resource.size) {
            // Can still give null if the last holder let go after the expired() test; the resource
            // is then decoded anew.
            pixels = all[i].pixels.lock();
        }
    }
    if (pixels) return pixels;
    pixels.reset(new (std::nothrow) qzgui::PixelBuffer);
    if (!pixels) return nullptr;
    // A failed decode leaves the buffer empty; it is listed and shared all the same, and
    // isLoaded() is false for its bitmaps.
    qzgui::decodeBmp24(resource.data, resource.size, *pixels);
    all.push_back(DecodedResource{id, resource.data, resource.size, pixels});
    return pixels;
}

}  // namespace

CBitmap::CBitmap(std::int32_t resourceID) : resourceID(resourceID) {
    ++gLiveBitmaps;
    pixelData = sharedResourcePixels(resourceID);
    sharedPixels = pixelData != nullptr;
    // Keeps pixelData non-null, as getWidth(), isLoaded() and others dereference it unchecked.
    if (!pixelData) pixelData = std::make_shared<qzgui::PixelBuffer>();
}

CBitmap::CBitmap(CCoord width, CCoord height)
    : pixelData(std::make_shared<qzgui::PixelBuffer>(width, height, 0)) {
    ++gLiveBitmaps;
}

qzgui::PixelBuffer& CBitmap::writablePixels() {
    if (sharedPixels) {
        // Copied even when this bitmap is the only holder, since the list could still hand the old
        // buffer to a new bitmap. References taken from pixels() earlier still mean the old
        // buffer.
        pixelData = std::make_shared<qzgui::PixelBuffer>(*pixelData);
        sharedPixels = false;
    }
    return *pixelData;
}

CBitmap::~CBitmap() {
    --gLiveBitmaps;
}

void CBitmap::forget() {
    if (--references <= 0) delete this;
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) {
    if (context && isLoaded()) context->blit(*pixelData, rect, offset, qzgui::BlitMode::Opaque);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset) {
    if (context && isLoaded())
        context->blit(*pixelData, rect, offset, qzgui::BlitMode::ColourKey,
                      qzgui::packRgb(transparentColor));
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset,
                             unsigned char alpha) {
    if (context && isLoaded())
        context->blit(*pixelData, rect, offset, qzgui::BlitMode::Alpha, 0, alpha);
}

std::int32_t CBitmap::liveCount() {
    return gLiveBitmaps.load();
}
