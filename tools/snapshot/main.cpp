// qz-editor-snapshot: opens the plug-in's editor on an offscreen window with
// the given normalised parameter values and writes what it shows as a PNG.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/pluginentry.h"
#include "editor/skinlayout.h"
#include "platform/gui/offscreen/headlesswindow.h"
#include "platform/gui/resources.h"
#include "plugin/varekvst.h"

namespace {
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: qz-editor-snapshot OUT.png [INDEX=VALUE ...]\n"
    "  Draws the editor window offscreen and writes it to OUT.png.\n"
    "  INDEX=VALUE sets parameter INDEX (0 to 8) to the normalised VALUE (0 to 1)\n"
    "  before the window opens. The preset menu lists the presets found in the\n"
    "  preset folder under the documents folder (HOME).\n";

struct Setting {
    VstInt32 index;
    float value;
};

// Returns the status it was given, so a caller can report and exit in one `return fail(...)`
// statement.
int fail(const std::string& message, int status = kExitFailure) {
    std::fprintf(stderr, "qz-editor-snapshot: error: %s\n", message.c_str());
    return status;
}

// Accepts only a complete INDEX=VALUE: "3=0.5" gives index 3 and value 0.5, while "3x=0.5" and
// "3=0.5x" fail because the end pointer stops before the terminator. `out` is written only on
// success.
bool parseSetting(const char* text, Setting& out) {
    const char* equals = std::strchr(text, '=');
    // An empty index has to be refused here: strtol would return 0 for it with `end` at the
    // terminator, so "=0.5" would pass as parameter 0.
    if (!equals || equals == text) return false;
    const std::string indexText(text, equals);
    char* end = nullptr;
    errno = 0;
    const long index = std::strtol(indexText.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || index < 0 || index >= kNumParameters) return false;
    const char* valueText = equals + 1;
    // An empty value would likewise read as 0.0.
    if (!*valueText) return false;
    errno = 0;
    const double value = std::strtod(valueText, &end);
    // The isfinite test is what stops "nan", since both range comparisons are false for it.
    if (errno != 0 || *end != 0 || !std::isfinite(value) || value < 0.0 || value > 1.0)
        return false;
    out.index = static_cast<VstInt32>(index);
    out.value = static_cast<float>(value);
    return true;
}

// Host callback handed to the plug-in: it answers the version query with 2400 and every other
// opcode with 0.
VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, void* ptr = nullptr) {
    return effect->dispatcher(effect, opcode, 0, 0, ptr, 0.0f);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2 || !*argv[1]) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const std::string output = argv[1];
    std::vector<Setting> settings;
    // All arguments are parsed before the plug-in exists, so a bad one can return at once with
    // nothing to close.
    for (int i = 2; i < argc; ++i) {
        Setting s;
        if (!parseSetting(argv[i], s))
            return fail(std::string("'") + argv[i] +
                            "' is not INDEX=VALUE with INDEX 0 to 8 and VALUE 0 to 1",
                        kExitUsage);
        settings.push_back(s);
    }

    qzgui::ResourceData skin;
    if (!qzgui::findBitmapResource(kBitmapBackground, skin))
        std::fprintf(stderr,
                     "qz-editor-snapshot: warning: built without the skin bitmaps; the picture "
                     "shows the controls' text only\n");

    AEffect* effect = pluginEntry(&host);
    if (!effect) return fail("the plug-in instance could not be made");
    // Applied in command-line order, so with "1=0.2 1=0.8" the call with 0.8 comes last.
    for (const Setting& s : settings) effect->setParameter(effect, s.index, s.value);

    int status = 0;
    {
        // The inner scope destroys the window before effClose is sent to the effect.
        qzgui::HeadlessWindow window;
        if (dispatch(effect, effEditOpen, window.parentWindow()) != 1) {
            status = fail("the editor could not be opened");
        } else {
            // The first idle applies and draws, the second shows the meters it read.
            dispatch(effect, effEditIdle);
            dispatch(effect, effEditIdle);
            // Written while the editor is still open. A failure only sets the status, so both
            // close calls below still run.
            if (!window.writePng(output)) status = fail("cannot write " + output);
            dispatch(effect, effEditClose);
        }
    }
    // Reached whether or not the editor opened; `effect` must not be used after this.
    dispatch(effect, effClose);
    if (status == 0)
        std::printf("qz-editor-snapshot: wrote %s (%d x %d)\n", output.c_str(), kEditorWidth,
                    kEditorHeight);
    return status;
}
