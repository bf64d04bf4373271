// Shared by the editor tests: stand-in skin bitmaps whose frames are told
// apart by colour, a temporary home with a documents folder, an instance
// whose host records every callback, a headless window and a desktop that
// answers the name dialog and records message boxes and web pages.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/editordesktop.h"
#include "editor/presetnamedialog.h"
#include "editor/skinlayout.h"
#include "editor/varekeditor.h"
#include "platform/gui/offscreen/headlesswindow.h"
#include "platform/os/os.h"
#include "plugin/varekvst.h"
#include "presets/presetfile.h"
#include "support/pngonfailure.h"
#include "support/recordinghost.h"
#include "support/temphome.h"
#include "support/testbitmaps.h"

namespace editortest {

namespace fs = std::filesystem;
using namespace qzgui;

// The utility menu's web pages: each entry and the address it opens.
struct WebPage {
    const char* entry;
    const char* address;
};
inline const WebPage kWebPages[] = {{"Varekworks Website", kHomePageAddress},
                                    {"Online Support", kSupportPageAddress},
                                    {"Online Store", kStorePageAddress},
                                    {"Check Updates", kDownloadsPageAddress}};

// The skin's stand-in: a pattern that is never a strip colour.
inline std::uint32_t skinPixel(CCoord x, CCoord y) {
    return packRgb(static_cast<unsigned char>(x), static_cast<unsigned char>(y), 0x90);
}

class RecordingDesktop : public CEditorDesktop {
public:
    struct Answer {
        int command;
        std::string text;
    };
    struct Box {
        std::string caption;
        std::string text;
    };

    void runPresetNameDialog(CFrame*) override {
        ++dialogs;
        if (answers.empty()) return;  // as if the dialog could not be shown
        const Answer a = answers.front();
        answers.pop_front();
        presetNameDialogCommand(a.command, a.text.c_str());
    }
    void showMessage(CFrame*, const char* caption, const char* text) override {
        boxes.push_back(Box{caption, text});
    }
    // Pages are only recorded unless the real opener is asked.
    bool openWebPage(const char* address) override {
        pages.push_back(address);
        return realOpener ? CEditorDesktop::openWebPage(address) : true;
    }

    void typeName(const std::string& name) { answers.push_back(Answer{kDialogOk, name}); }
    void cancelWith(const std::string& typed) { answers.push_back(Answer{kDialogCancel, typed}); }

    std::deque<Answer> answers;
    int dialogs = 0;
    std::vector<Box> boxes;
    std::vector<std::string> pages;
    bool realOpener = false;
};

// The eighteen views of an open editor, in the frame's order.
using namespace skinlayout;

class EditorTest : public qztest::TempHomeTest {
protected:
    void SetUp() override {
        qztest::TempHomeTest::SetUp();
        presetFolder = tempHome().presetFolder();

        registerSkin();
        RecordingHost::calls().clear();
        vst.reset(new CVarekVST(&RecordingHost::callback, &createVarekEditor));
        editor()->setDesktop(&desktop);
        RecordingHost::calls().clear();
    }

    void TearDown() override {
        vst.reset();
        skin.clear();
        qztest::TempHomeTest::TearDown();
    }

    // Each strip's frames told apart by colour, the background a pattern.
    void registerSkin() {
        for (const Strip& s : kStrips) {
            std::vector<unsigned char> bytes = s.id == kBitmapBackground
                                                   ? makeBmp24(s.width, s.height(), skinPixel)
                                                   : makeStripBmp(s.width, s.frameHeight, s.frames);
            skin.emplace_back(new ScopedBitmapResource(s.id, std::move(bytes)));
        }
    }

    CVarekEditor* editor() const { return static_cast<CVarekEditor*>(vst->getEditor()); }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr) {
        AEffect* e = vst->getAeffect();
        return e->dispatcher(e, opcode, index, value, ptr, 0.0f);
    }
    bool open() { return dispatch(effEditOpen, 0, 0, window.parentWindow()) == 1; }
    void close() { dispatch(effEditClose); }
    void idle(int times = 1) {
        for (int i = 0; i < times; ++i) dispatch(effEditIdle);
    }

    template <class T = CView>
    T* view(int index) const {
        CFrame* frame = editor()->getFrame();
        return frame ? dynamic_cast<T*>(frame->getView(index)) : nullptr;
    }
    CControl* control(int index) const { return view<CControl>(index); }

    // The frame the pixels at the centre of a view show (-1: not a strip colour).
    std::int32_t frameShown(int index) const {
        const CRect r = view(index)->getViewSize();
        return stripFrameOf(window.pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }

    std::string hintText() const {
        auto* hint = view<CParamDisplay>(kHintView);
        if (!hint) return "(no hint line)";
        char text[CParamDisplay::kTextLength];
        hint->getDisplayText(hint->getValue(), text);
        return text;
    }
    std::string programNameShown() const {
        auto* name = view<CStaticText>(kProgramNameView);
        return name ? name->getText() : "(no program name)";
    }

    // Entries of the preset menu as the next click on the program name shows them.
    std::vector<std::string> presetMenuEntries() {
        const std::size_t before = window.popupsShown().size();
        window.answerPopup(-1);
        window.click(300, 14);
        if (window.popupsShown().size() != before + 1) return {};
        return window.popupsShown().back().entries;
    }

    void writePreset(const std::string& fileName, const char* name, float value) {
        fs::create_directories(presetFolder);
        ProgramRecord r;
        std::memset(&r, 0, sizeof(r));
        std::strncpy(r.name, name, sizeof(r.name) - 1);
        for (int i = 0; i < kNumProgramValues; ++i) r.values[i] = value;
        unsigned char image[kPresetFileSize];
        encodePresetFile(r, image);
        std::FILE* f = std::fopen((presetFolder + fileName).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(image, 1, sizeof(image), f);
        std::fclose(f);
    }

    // File names in the preset folder, in the listing's order.
    std::vector<std::string> presetFiles() const {
        std::vector<std::string> names;
        os::listFolder(presetFolder.c_str(), [&](const char* name, bool) {
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names.push_back(name);
            return true;
        });
        return names;
    }

    std::vector<HostCall> callsOf(VstInt32 opcode) const { return RecordingHost::callsOf(opcode); }

    std::string presetFolder;
    std::vector<std::unique_ptr<ScopedBitmapResource>> skin;
    HeadlessWindow window;
    RecordingDesktop desktop;
    std::unique_ptr<CVarekVST> vst;
};

}  // namespace editortest
