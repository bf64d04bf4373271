// qz-skin OUTDIR [--preview DIR]: draws the editor's skin bitmaps into OUTDIR
// as <id>.bmp. With --preview it also writes PNGs of every bitmap and of the
// skin with some controls moved off their first frame, for looking at.
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/skinlayout.h"
#include "tools/skin/artwork.h"
#include "tools/skin/font.h"
#include "tools/skin/imagefile.h"

namespace {

using qzskin::Image;
using qzskin::SkinBitmap;

Image frameOf(const SkinBitmap& b, int frame) {
    const int h = b.image.height() / b.frames;
    return b.image.crop(0, frame * h, b.image.width(), h);
}

const SkinBitmap& byId(const std::vector<SkinBitmap>& all, int id) {
    for (const SkinBitmap& b : all)
        if (b.id == id) return b;
    return all.front();
}

Image zoom(const Image& img, int k) {
    Image out(img.width() * k, img.height() * k);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) out.at(x, y) = img.at(x / k, y / k);
    return out;
}

bool writePreviews(const std::vector<SkinBitmap>& all, const std::string& dir) {
    bool ok = true;
    for (const SkinBitmap& b : all)
        ok &= qzskin::writeFile(dir + "/" + std::to_string(b.id) + ".png",
                                qzskin::encodePng(b.image));
    // The skin as a user might see it with the plug-in running.
    Image composite = byId(all, kBitmapBackground).image;
    using namespace skinlayout;
    const struct {
        ViewIndex view;
        int frame;
    } placed[] = {{kThresholdView, 40}, {kRangeView, 22},     {kFrequencyView, 52},
                  {kMasterView, 32},    {kMainMeterView, 62}, {kLedLeftView, 7},
                  {kLedRightView, 9},   {kMeterModeView, 1},  {kFilterModeView, 1},
                  {kListenView, 1},     {kPreviousView, 1}};
    for (const auto& p : placed) {
        const View& v = skinlayout::view(p.view);
        composite.paste(frameOf(byId(all, v.bitmap), p.frame), v.rect.left, v.rect.top);
    }
    // stand-ins for the texts the editor draws at run time
    const qzskin::TextStyle text{7.0f, 1.4f, 0.3f};
    qzskin::drawText(composite, "Factory Setting", 330, 18, text, qzskin::rgb(0, 255, 255),
                     qzskin::Align::Centre);
    qzskin::drawText(composite, "Frequency : 5482.52 Hz", 487, 19, {6.0f, 1.0f, 0.2f},
                     qzskin::rgb(187, 187, 187));
    ok &= qzskin::writeFile(dir + "/composite.png", qzskin::encodePng(composite));
    ok &= qzskin::writeFile(dir + "/composite-x2.png", qzskin::encodePng(zoom(composite, 2)));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--preview") == 0)) {
        std::fprintf(stderr, "usage: qz-skin OUTDIR [--preview DIR]\n");
        return 2;
    }
    const std::string outDir = argv[1];
    const std::vector<SkinBitmap> all = qzskin::renderSkin();
    for (const SkinBitmap& b : all) {
        const std::string path = outDir + "/" + std::to_string(b.id) + ".bmp";
        if (!qzskin::writeFile(path, qzskin::encodeBmp(b.image))) {
            std::fprintf(stderr, "qz-skin: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    if (argc == 4 && !writePreviews(all, argv[3])) {
        std::fprintf(stderr, "qz-skin: cannot write the previews into %s\n", argv[3]);
        return 1;
    }
    return 0;
}
