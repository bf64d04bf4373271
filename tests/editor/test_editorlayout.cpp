// The editor window as opening builds it: the eighteen controls, what they
// show, the preset menu from the preset folder, and closing again.
#include <typeinfo>

#include "editorfixture.h"

namespace editortest {
namespace {

using EditorLayout = EditorTest;

TEST_F(EditorLayout, RectangleIsKnownBeforeTheFirstOpen) {
    EXPECT_TRUE(vst->getAeffect()->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    // The host passes the address of a pointer, and the plug-in points it at a rectangle of its
    // own. Hosts ask for this to size their window, so it has to work with no editor open, and
    // asking must not open one.
    ASSERT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 289);
    EXPECT_EQ(rect->right, 660);
    EXPECT_FALSE(editor()->isOpen());
    // Bypass counts as the last touched parameter from the start, which is why a first opening
    // shows "Bypass : Off" in the hint line.
    EXPECT_EQ(editor()->getLastTouchedParameter(), 1);
}

TEST_F(EditorLayout, OpenBuildsTheControlsInDrawingOrder) {
    ASSERT_TRUE(open());
    // Maps the table's kind to the exact class expected in the frame. There is no default case, so
    // a compiler can warn when a new kind is left out.
    auto typeOf = [](ViewKind kind) -> const std::type_info& {
        switch (kind) {
            case ViewKind::kButtonMenu: return typeid(CButtonMenu);
            case ViewKind::kStaticText: return typeid(CStaticText);
            case ViewKind::kKickButton: return typeid(CKickButton);
            case ViewKind::kParamDisplay: return typeid(CParamDisplay);
            case ViewKind::kOnOffButton: return typeid(COnOffButton);
            case ViewKind::kAnimKnob: return typeid(CAnimKnob);
            case ViewKind::kHorizontalSwitch: return typeid(CHorizontalSwitch);
            case ViewKind::kMovieBitmap: return typeid(CMovieBitmap);
        }
        // Reached only for a value outside the enumeration; no control has this type, so the
        // comparison then fails.
        return typeid(void);
    };
    CFrame* frame = editor()->getFrame();
    ASSERT_NE(frame, nullptr);
    // This stops the test on a mismatch, since the loop uses the same index for the frame's views
    // and for the table. A view added in one place only, or in a different position, shows up here
    // or in the loop.
    ASSERT_EQ(frame->getNbViews(), kViewCount);
    EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 660, 289));
    for (int i = 0; i < kViewCount; ++i) {
        SCOPED_TRACE(i);
        CControl* c = control(i);
        ASSERT_NE(c, nullptr);
        const View& v = kViews[i];
        // typeid on the object gives its dynamic type, so a class derived from the expected one
        // does not pass either.
        EXPECT_EQ(typeid(*c), typeOf(v.kind));
        EXPECT_EQ(c->getViewSize(), CRect(v.rect.left, v.rect.top, v.rect.right, v.rect.bottom));
        EXPECT_EQ(c->getTag(), v.tag);
        // Every tagged view reports to the editor; the two text views do not.
        EXPECT_EQ(c->getListener() == editor(), v.tag != 0);
    }
    EXPECT_EQ(editor()->getKnobMode(), kLinearMode);

    auto* menu = view<COptionMenu>(kSaveMenuView);
    ASSERT_EQ(menu->getNbEntries(), 2);
    char text[COptionMenu::kTextLength];
    menu->getEntry(0, text);
    EXPECT_STREQ(text, "Save New Preset As...");
    menu->getEntry(1, text);
    EXPECT_STREQ(text, "Save Current Preset");
    for (int i : {kSaveMenuView, kPresetMenuView, kUtilityMenuView})
        EXPECT_EQ(view<CParamDisplay>(i)->getStyle(), kPopupStyle) << i;

    auto* name = view<CStaticText>(kProgramNameView);
    EXPECT_EQ(name->getFont(), kSystemFont);
    EXPECT_EQ(name->getFontColor(), kCyanCColor);
    EXPECT_EQ(name->getTxtFace(), kBoldFace);
    EXPECT_EQ(name->getHoriAlign(), kCenterText);
    auto* hint = view<CParamDisplay>(kHintView);
    EXPECT_EQ(hint->getFont(), kNormalFontSmaller);
    EXPECT_EQ(hint->getFontColor(), (CColor{187, 187, 187, 255}));
    EXPECT_EQ(hint->getHoriAlign(), kLeftText);
    // The offset is the hint view's own top left corner, so its background is the piece of skin it
    // lies on and the line looks transparent.
    EXPECT_EQ(hint->getBackOffset(), CPoint(485, 5));
}

TEST_F(EditorLayout, UtilityMenuEntries) {
    ASSERT_TRUE(open());
    window.click(450, 10);
    ASSERT_EQ(window.popupsShown().size(), 1u);
    // The menu opens at a fixed corner of its control, not at the point clicked, which was 450,
    // 10.
    EXPECT_EQ(window.popupsShown()[0].topLeft, CPoint(438, 6));
    EXPECT_EQ(
        window.popupsShown()[0].entries,
        (std::vector<std::string>{"About QZ DeEsser KR4T-3...", "-", "Varekworks Website", "-",
                                  "Online Support", "Online Store", "-", "Check Updates"}));
}

TEST_F(EditorLayout, ControlsShowTheInstancesValuesWhenOpened) {
    const struct {
        VstInt32 index;
        float value;
    } settings[] = {{1, 1.0f}, {2, 0.5f},  {3, 1.0f}, {4, 0.0f},
                    {5, 1.0f}, {6, 0.25f}, {7, 0.0f}, {8, 0.5f}};
    // The values are set before there is a window, so opening itself has to bring them into the
    // controls.
    for (const auto& s : settings) vst->setParameter(s.index, s.value);
    ASSERT_TRUE(open());
    PngOnFailure png(window, "editor_opened");
    idle();

    // Compared with what the instance reports, not with the value set above, because stepped
    // parameters may keep a different number.
    for (const auto& s : settings)
        EXPECT_EQ(control(parameterView(s.index))->getValue(), vst->getParameter(s.index))
            << s.index;
    EXPECT_EQ(frameShown(kBypassView), 1);     // lamp lit
    EXPECT_EQ(frameShown(kMeterModeView), 1);  // OUT
    EXPECT_EQ(frameShown(kListenView), 1);
    EXPECT_EQ(frameShown(kFilterModeView), 0);  // HPF
    EXPECT_EQ(frameShown(kThresholdView), 32);  // whole part of 0.5 x 64
    EXPECT_EQ(frameShown(kRangeView), 64);
    EXPECT_EQ(frameShown(kFrequencyView), 0);
    // 0.25 x 64 = 16 exactly, so nothing is cut off here.
    EXPECT_EQ(frameShown(kMasterView), 16);
    EXPECT_EQ(frameShown(kPreviousView), 0);
    EXPECT_EQ(frameShown(kNextView), 0);
    EXPECT_EQ(frameShown(kLedLeftView), 0);
    EXPECT_EQ(frameShown(kLedRightView), 0);
    // Menus draw nothing: the skin shows through.
    EXPECT_EQ(window.pixel(200, 15), skinPixel(200, 15));
    EXPECT_EQ(window.pixel(460, 14), skinPixel(460, 14));
    EXPECT_EQ(window.pixel(600, 15), skinPixel(600, 15)) << "hint line background";

    EXPECT_EQ(programNameShown(), "Factory Setting");
    // The hint does not reflect the settings above: changes made with no window open leave the
    // last touched parameter at Bypass, and a new window words it for value 0 although Bypass is
    // on.
    EXPECT_EQ(hintText(), "Bypass : Off");
    // Opening makes the current value of each knob its default; the return by Ctrl-click depends
    // on this.
    for (int i : {kThresholdView, kRangeView, kFrequencyView, kMasterView})
        EXPECT_EQ(control(i)->getDefaultValue(), control(i)->getValue()) << i;
}

TEST_F(EditorLayout, AClickOnTheProgramNameOpensThePresetMenuOfTheFolder) {
    writePreset("a.prg", "Soft", 0.1f);
    writePreset("b.prg", "Bright", 0.2f);
    writePreset("c.prg", "Vocal", 0.3f);
    // The extension decides: this file is left out of both the count and the menu, so three
    // presets plus the two leading places give 5.
    writePreset("skip.txt", "Not a preset", 0.4f);
    ASSERT_TRUE(open());
    EXPECT_EQ(vst->getPresetCount(), 5);

    std::vector<std::string> expected{"Factory Setting", "-"};
    // The menu keeps the order in which the folder lists its files and does not sort them. The
    // expected list is built from the same listing, as that order differs between file systems.
    for (const std::string& file : presetFiles()) {
        if (file == "a.prg") expected.push_back("Soft");
        if (file == "b.prg") expected.push_back("Bright");
        if (file == "c.prg") expected.push_back("Vocal");
    }
    window.click(300, 14);
    ASSERT_EQ(window.popupsShown().size(), 1u);
    EXPECT_EQ(window.popupsShown()[0].entries, expected);
    EXPECT_EQ(window.popupsShown()[0].topLeft, CPoint(245, 7));
}

TEST_F(EditorLayout, WithoutPresetsTheMenuHoldsTheFactorySettingOnly) {
    ASSERT_TRUE(open());
    EXPECT_TRUE(fs::is_directory(presetFolder));  // made by the lookup
    EXPECT_EQ(presetMenuEntries(), (std::vector<std::string>{"Factory Setting", "-"}));
    // The count is 0 although the menu has two lines: the two leading places are counted only once
    // there is a preset file, so one file already gives 3.
    EXPECT_EQ(vst->getPresetCount(), 0);
}

TEST_F(EditorLayout, KnobDragThenCtrlClickGoesBackToTheOpeningValueAndTellsTheHost) {
    vst->setParameter(kParamThreshold, 0.25f);
    ASSERT_TRUE(open());
    // Read back instead of using 0.25, so the exact comparisons below use the value the table
    // really holds.
    const float opening = vst->getParameter(kParamThreshold);
    // With the linear knob mode, 200 pixels of travel cover the range, so 40 pixels add 0.2. The
    // small tolerance is for float rounding in the sum.
    window.drag(282, 100, 322, 100);  // 40 pixels right: a fifth of the range
    EXPECT_NEAR(vst->getParameter(kParamThreshold), opening + 0.2f, 1e-5);
    ASSERT_FALSE(callsOf(audioMasterAutomate).empty());

    RecordingHost::calls().clear();
    // A Ctrl-click restores the default that opening stored. It must go through the same path as a
    // drag, or the host would keep the old value; one automate call with the restored value proves
    // that.
    window.click(282, 100, kLButton | kControl);
    EXPECT_EQ(control(kThresholdView)->getValue(), opening);
    EXPECT_EQ(vst->getParameter(kParamThreshold), opening);
    const std::vector<HostCall> automated = callsOf(audioMasterAutomate);
    ASSERT_EQ(automated.size(), 1u);
    EXPECT_EQ(automated[0].index, kParamThreshold);
    EXPECT_EQ(automated[0].opt, opening);
}

TEST_F(EditorLayout, RepeatedOpeningLeavesNoBitmapBehindAndKeepsTheLastParameter) {
    // This baseline is not zero: the closed editor already holds the skin. Each close must return
    // to exactly this number, and only deleting the instance goes one below it.
    const std::int32_t bitmapsBefore = CBitmap::liveCount();
    ASSERT_TRUE(open());
    vst->setParameter(kParamFrequency, 0.3f);
    idle();
    EXPECT_EQ(editor()->getLastTouchedParameter(), kParamFrequency);
    for (int i = 0; i < 3; ++i) {
        close();
        EXPECT_FALSE(editor()->isOpen());
        EXPECT_FALSE(window.hasFrame());
        EXPECT_EQ(CBitmap::liveCount(), bitmapsBefore) << i;
        ASSERT_TRUE(open());
        idle();
        // The parameter number survives closing but its value does not: 0.3 was set, yet the new
        // window describes value 0, which is 800 Hz.
        EXPECT_EQ(hintText(), "Frequency : 800.00 Hz") << "value 0 until the next change";
    }
    // Deleting the instance with its window open takes the window along.
    vst.reset();
    EXPECT_FALSE(window.hasFrame());
    EXPECT_EQ(CBitmap::liveCount(), bitmapsBefore - 1);  // the skin went with the editor
}

TEST_F(EditorLayout, AParentWindowWithoutABackendOpensNothing) {
    const std::int32_t bitmapsBefore = CBitmap::liveCount();
    // An X11 window id is a plain number carried in a pointer, not the address of an object.
    // Neither it nor null has a drawing backend here, so opening has to return 0 and leave no
    // bitmap behind.
    void* x11Window = reinterpret_cast<void*>(std::uintptr_t{0x3a00007});
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, x11Window), 0);
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, nullptr), 0);
    EXPECT_FALSE(editor()->isOpen());
    EXPECT_EQ(CBitmap::liveCount(), bitmapsBefore);
    // Hosts may send idle and close even after a failed open, so both have to cope with there
    // being no window.
    idle();
    close();
    vst->setParameter(kParamBypass, 1.0f);  // no window to tell
    ASSERT_TRUE(open());                    // the headless window still works afterwards
    idle();
    EXPECT_EQ(frameShown(kBypassView), 1);
}

}  // namespace
}  // namespace editortest
