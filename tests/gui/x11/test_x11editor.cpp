// The editor in a real X11 window, as a Linux host opens it: through the
// module's `main`, effEditOpen with a top-level window of our own, driven
// with XTest while the test idles it as a host's timer would. What the
// instance receives is checked through the host callback, what the window
// shows against the offscreen render of the same state.
// GoogleTest before Xlib, whose macros (None, Bool) would break its headers.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/varekeditor.h"
#include "platform/gui/offscreen/headlesswindow.h"
#include "platform/gui/offscreen/png.h"
#include "platform/gui/x11/drawnpopups.h"
#include "plugin/varekvst.h"
#include "support/moduleloader.h"
#include "support/scratch.h"
#include "support/testhost.h"
#include "support/testoutput.h"
#include "x11driver.h"

namespace {

namespace fs = std::filesystem;
using qzgui::PixelBuffer;
using x11test::Driver;
using x11test::Geometry;

// The size that grab reads from the editor's window and that expectShows wants of both pictures.
// The host windows made by open are 40 pixels larger each way.
constexpr CCoord kWidth = 660;
constexpr CCoord kHeight = 289;

// An offset from the editor's top-left corner. Tests add OpenEditor's x and y to it, because the
// driver moves the pointer in screen coordinates.
struct Point {
    CCoord x, y;
};
// Places in the editor, in its own coordinates.
constexpr Point kThresholdKnob = {282, 100};
constexpr Point kRangeKnob = {282, 216};
constexpr Point kBypassLamp = {584, 134};
constexpr Point kMeterSwitchIn = {90, 245};
constexpr Point kProgramName = {330, 14};
constexpr Point kSaveButton = {202, 14};
constexpr Point kUtilityButton = {457, 14};

// One editing gesture of a parameter as the host saw it.
struct Edit {
    // A drag whose release got lost would leave ends one short of begins.
    int begins = 0;
    int ends = 0;
    std::vector<float> values;     // audioMasterAutomate, in order
    // Also true when no value came at all, so tests that rely on it look at values as well.
    bool allInsideGesture = true;  // every value between a begin and its end
};

// Replays the recorded calls in order for one parameter and ignores the rest. The calls begin,
// 0.4, end, 0.5 give one begin, one end, two values and allInsideGesture false, since 0.5 came
// with no gesture open.
Edit editsOf(const std::vector<HostCall>& calls, VstInt32 index) {
    Edit e;
    int open = 0;
    for (const HostCall& c : calls) {
        if (c.index != index) continue;
        if (c.opcode == audioMasterBeginEdit) {
            ++e.begins;
            ++open;
        } else if (c.opcode == audioMasterEndEdit) {
            ++e.ends;
            --open;
        } else if (c.opcode == audioMasterAutomate) {
            e.values.push_back(c.opt);
            // Exactly one gesture may be open: 0 means the value came outside, 2 that one begin
            // was nested in another.
            if (open != 1) e.allInsideGesture = false;
        }
    }
    return e;
}

// Counts the values reported for any parameter, where editsOf looks at a single one.
int automations(const std::vector<HostCall>& calls) {
    int n = 0;
    for (const HostCall& c : calls) n += c.opcode == audioMasterAutomate;
    return n;
}

// Host callback for the instances the tests build directly. It reports version 2400 and records
// nothing, so their calls do not mix with those in a TestHost's list.
VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The offscreen picture of an editor whose instance holds values and the
// program name, with lastTouched the parameter reported last.
PixelBuffer offscreenRender(const std::vector<float>& values, const std::string& programName,
                            VstInt32 lastTouched) {
    // Opened on a HeadlessWindow below, so the same dispatcher opcodes drive this editor as drive
    // the one under test.
    CVarekVST vst(&quietHost, &createVarekEditor);
    // Needs at least nine values in parameter order, as OpenEditor::values returns them.
    for (VstInt32 i = 0; i < 9; ++i) vst.setParameter(i, values[static_cast<std::size_t>(i)]);
    std::string name = programName;
    vst.setProgramName(name.data());
    qzgui::HeadlessWindow window;
    AEffect* e = vst.getAeffect();
    e->dispatcher(e, effEditOpen, 0, 0, window.parentWindow(), 0.0f);
    // Sets the value the parameter already has, now with the editor open, so that it is the last
    // one reported to it. The picture can depend on which parameter that was.
    vst.setParameter(lastTouched, values[static_cast<std::size_t>(lastTouched)]);
    e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
    // Taken before effEditClose and held by value, so the result outlives both the window and the
    // instance.
    PixelBuffer pixels = window.pixels();
    e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
    return pixels;
}

// One instance loaded through `main` with its editor in a host window.
struct OpenEditor {
    TestHost host;
    Window hostWindow = 0;
    Window editorWindow = 0;
    // Filled in by open once the window exists, so a test calls open before it aims at anything.
    CCoord x = 0, y = 0;  // the editor's top-left on the screen

    void idle() { host.dispatch(effEditIdle); }
    // Parameters 0 to 8 read back through the module, so expectShows compares the window with what
    // the instance really holds.
    std::vector<float> values() {
        std::vector<float> v;
        for (VstInt32 i = 0; i < 9; ++i) v.push_back(host.getParameter(i));
        return v;
    }
    std::string programName() { return host.text(effGetProgramName); }
};

class X11Editor : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (make test runs these under Xvfb)";
        driver = std::make_unique<Driver>();
        ASSERT_TRUE(driver->ok()) << "cannot connect to " << std::getenv("DISPLAY");

        // Under the short scratch root, so preset paths fit wherever the checkout lies.
        const std::string folder = qztest::makeUniqueFolder(qztest::scratchRoot(), "x11");
        ASSERT_FALSE(folder.empty());
        home = folder;
        fs::create_directories(home / "Documents");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        presetFolder = home / "Documents/Varekworks/Plug-In Settings/QZ DeEsser KR4T-3";
    }

    void TearDown() override {
        std::error_code ignored;
        // home is still empty when SetUp stopped early, and then there is nothing to remove. The
        // error code keeps a failed removal from throwing.
        if (!home.empty()) fs::remove_all(home, ignored);
    }

    // Loads the module, opens its editor in a new host window at x, y and finds out where the
    // editor ended up. On return e holds both windows, the screen position and an empty call list.
    void open(OpenEditor& e, CCoord x = 40, CCoord y = 40) {
        ASSERT_TRUE(e.host.load());
        e.host.start();
        e.hostWindow = driver->createHostWindow(x, y, kWidth + 40, kHeight + 40);
        ASSERT_EQ(e.host.dispatch(effEditOpen, 0, 0, windowPointer(e.hostWindow)), 1);
        // The editor gets its time from effEditIdle, so a few rounds let it draw and handle its
        // first events before anything is measured.
        for (int i = 0; i < 5; ++i) {
            e.idle();
            driver->settle(5);
        }
        const std::vector<Window> children = driver->children(e.hostWindow);
        // The editor has to put exactly one window into the host's, which makes the first child
        // the one to drive and grab.
        ASSERT_EQ(children.size(), 1u);
        e.editorWindow = children[0];
        Window child = 0;
        int sx = 0, sy = 0;
        // Maps the editor's corner to the root window, so the clicks land correctly wherever the
        // editor lies within its parent. The child result is required by the call and not used.
        XTranslateCoordinates(driver->connection(), e.editorWindow,
                              DefaultRootWindow(driver->connection()), 0, 0, &sx, &sy, &child);
        e.x = sx;
        e.y = sy;
        // Drops what opening sent to the host, so the counts of a test start with its own
        // gestures.
        e.host.calls.clear();
    }

    // effEditOpen carries the window id in its pointer argument. The value is a number in pointer
    // form and points to no memory.
    static void* windowPointer(Window w) {
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(w));
    }

    // The script runs on a second thread while this one idles the editor. That lets it answer a
    // menu or dialog that keeps effEditIdle from returning. The recorded calls are read after run,
    // when the script's thread has been joined.
    void run(OpenEditor& e, const std::function<void()>& script) {
        x11test::runWhileIdling([&] { e.idle(); }, *driver, script);
    }

    // The window shows what the offscreen frame draws for the same state.
    void expectShows(OpenEditor& e, VstInt32 lastTouched) {
        for (int i = 0; i < 3; ++i) {
            e.idle();
            driver->settle(5);
        }
        // grab leaves its buffer unsized when the server delivers no picture, so the width check
        // below stops the test before pixels are compared.
        const PixelBuffer shown = driver->grab(e.editorWindow, kWidth, kHeight);
        const PixelBuffer expected = offscreenRender(e.values(), e.programName(), lastTouched);
        ASSERT_EQ(shown.width, kWidth);
        ASSERT_EQ(expected.width, kWidth);
        int differing = 0;
        // One index walks both pictures and adds 1 for each unequal pixel. Not a single one is
        // tolerated.
        for (std::size_t i = 0; i < shown.pixels.size(); ++i)
            differing += shown.pixels[i] != expected.pixels[i];
        EXPECT_EQ(differing, 0);
        if (differing) {
            // The test's name goes into both file names, so the pictures of a failure can be laid
            // side by side.
            const std::string test =
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
            qzgui::writePng(shown, qzgui::testOutputPath("x11-" + test + "-window.png"));
            qzgui::writePng(expected, qzgui::testOutputPath("x11-" + test + "-offscreen.png"));
        }
    }

    // Chooses entry of the menu that is open, by a click on it.
    void chooseFromMenu(const std::vector<std::string>& entries, std::size_t entry) {
        Geometry menu;
        ASSERT_TRUE(driver->waitForMenu(menu));
        const qzgui::drawn::MenuLayout layout = qzgui::drawn::layoutMenu(entries);
        // If the size differs, the list given here is not the menu's and the click below would
        // land on another entry.
        EXPECT_EQ(menu.width, layout.width);
        EXPECT_EQ(menu.height, layout.height);
        const CRect& r = layout.entries[entry];
        // Moves onto the entry first and clicks 10 pixels further right, so the menu sees the
        // pointer over the entry before the button goes down.
        driver->moveTo(menu.x + r.left + 20, menu.y + (r.top + r.bottom) / 2);
        driver->settle();
        driver->click(menu.x + r.left + 30, menu.y + (r.top + r.bottom) / 2);
        EXPECT_TRUE(driver->waitGone(menu.window));
    }

    // Closed after TearDown and after the test's own locals, since it is a member of the fixture.
    std::unique_ptr<Driver> driver;
    fs::path home;
    fs::path presetFolder;
};

TEST_F(X11Editor, KnobDragsBeyondTheWindowAndCtrlClickPutsItBack) {
    OpenEditor e;
    open(e);
    // The value at opening, which the Ctrl-click further down has to bring back exactly.
    const float opened = e.host.getParameter(2);
    const CCoord kx = e.x + kThresholdKnob.x, ky = e.y + kThresholdKnob.y;

    // Linear mode: 60 pixels right raise it; the drag goes on outside the
    // window and ends with the release out there.
    run(e, [&] {
        driver->drag(kx, ky, kx + 60, ky);
        // The way is 660 + 300 - 282 = 678 pixels in 12 steps. Step 7 is at 282 + 395 = 677,
        // already outside the editor, and step 8 at 734 is outside the 700 pixel wide host window
        // as well.
        driver->drag(kx, ky, e.x + kWidth + 300, ky, 12);
    });
    Edit drag = editsOf(e.host.calls, 2);
    EXPECT_EQ(drag.begins, 2);
    // The second end proves that the release out there reached the editor.
    EXPECT_EQ(drag.ends, 2);
    EXPECT_TRUE(drag.allInsideGesture);
    ASSERT_FALSE(drag.values.empty());
    // The drag goes far further than the knob needs, so the value has to stop exactly at the top
    // of its range.
    EXPECT_EQ(drag.values.back(), 1.0f);
    EXPECT_EQ(e.host.getParameter(2), 1.0f);
    expectShows(e, 2);

    e.host.calls.clear();
    run(e, [&] {
        driver->keyDown(XK_Control_L);
        driver->click(kx, ky);
        driver->keyUp(XK_Control_L);
    });
    const Edit reset = editsOf(e.host.calls, 2);
    EXPECT_EQ(reset.begins, 1);
    EXPECT_EQ(reset.ends, 1);
    EXPECT_TRUE(reset.allInsideGesture);
    // Putting the value back is one change, not a way through values in between.
    ASSERT_EQ(reset.values.size(), 1u);
    EXPECT_EQ(reset.values[0], opened);
    expectShows(e, 2);

    // One wheel notch up raises the Range knob by a step.
    e.host.calls.clear();
    const float range = e.host.getParameter(3);
    run(e, [&] {
        driver->moveTo(e.x + kRangeKnob.x, e.y + kRangeKnob.y);
        // Button 4 is the wheel turned up in X. Its press and release together must count as one
        // notch, hence the single value expected below.
        driver->click(e.x + kRangeKnob.x, e.y + kRangeKnob.y, 4);
    });
    const Edit wheel = editsOf(e.host.calls, 3);
    ASSERT_EQ(wheel.values.size(), 1u);
    EXPECT_GT(wheel.values[0], range);
    EXPECT_EQ(wheel.begins, 1);
    EXPECT_EQ(wheel.ends, 1);
    expectShows(e, 3);
}

TEST_F(X11Editor, LampAndMeterSwitch) {
    OpenEditor e;
    open(e);
    run(e, [&] { driver->click(e.x + kBypassLamp.x, e.y + kBypassLamp.y); });
    const Edit bypass = editsOf(e.host.calls, 1);
    // The release after the press must not report the lamp a second time.
    ASSERT_EQ(bypass.values.size(), 1u);
    EXPECT_EQ(bypass.values[0], 1.0f);
    EXPECT_TRUE(bypass.allInsideGesture);
    expectShows(e, 1);

    e.host.calls.clear();
    run(e, [&] { driver->click(e.x + kMeterSwitchIn.x, e.y + kMeterSwitchIn.y); });
    const Edit meters = editsOf(e.host.calls, 8);
    ASSERT_FALSE(meters.values.empty());
    // The switch may report more than one value on its way, so only the last one is held to 0.
    EXPECT_EQ(meters.values.back(), 0.0f);
    EXPECT_TRUE(meters.allInsideGesture);
    EXPECT_EQ(e.host.getParameter(8), 0.0f);
    expectShows(e, 8);
}

TEST_F(X11Editor, PresetMenuChoosesAnEntryAndEscapeChoosesNothing) {
    // One preset on disk, with values unlike the factory setting's.
    fs::create_directories(presetFolder);
    {
        // Has no editor and serves just to write the file; it is gone before the instance under
        // test is loaded.
        CVarekVST maker(&quietHost);
        // Parameter 1 gets 0 and the others an eighth of their index: 0.25 for 2, 0.5 for 4, 1.0
        // for 8. All of these are exact in a float.
        for (VstInt32 i = 1; i < 9; ++i) maker.setParameter(i, i == 1 ? 0.0f : 0.125f * i);
        char path[256];
        // The path has no extension; the check below expects the saved file to end in .prg.
        std::snprintf(path, sizeof path, "%s/Soft", presetFolder.c_str());
        maker.savePreset(path);
    }
    ASSERT_TRUE(fs::exists(presetFolder / "Soft.prg"));

    OpenEditor e;
    open(e);
    const std::vector<std::string> entries = {"Factory Setting", "-", "Soft"};

    run(e, [&] {
        driver->click(e.x + kProgramName.x, e.y + kProgramName.y);
        Geometry menu;
        ASSERT_TRUE(driver->waitForMenu(menu));
        // Opened at the control's top-left corner.
        EXPECT_EQ(menu.x, e.x + 245);
        // That is 85 pixels left of the click and 7 above it, so the place follows the control and
        // not the pointer.
        EXPECT_EQ(menu.y, e.y + 7);
        driver->key(XK_Escape);
        EXPECT_TRUE(driver->waitGone(menu.window));
    });
    // Counts all parameters, since a preset loaded by mistake would change more than one.
    EXPECT_EQ(automations(e.host.calls), 0);
    EXPECT_EQ(e.programName(), "Factory Setting");

    run(e, [&] {
        driver->click(e.x + kProgramName.x, e.y + kProgramName.y);
        // A click on the separator chooses nothing and leaves the menu open.
        Geometry menu;
        ASSERT_TRUE(driver->waitForMenu(menu));
        const CRect separator = qzgui::drawn::layoutMenu(entries).entries[1];
        driver->click(menu.x + 30, menu.y + (separator.top + separator.bottom) / 2);
        // The result wanted is false, so this waits the full 200 milliseconds. chooseFromMenu then
        // finds the same menu still open.
        EXPECT_FALSE(driver->waitGone(menu.window, 200));
        chooseFromMenu(entries, 2);
    });
    EXPECT_EQ(e.programName(), "Soft");
    // Parameter 4 was saved as 0.125 * 4, which shows that the values were loaded along with the
    // name.
    EXPECT_FLOAT_EQ(e.host.getParameter(4), 0.5f);
    // Loading the preset is expected to report parameter 8, the highest index, last.
    expectShows(e, 8);
}

TEST_F(X11Editor, NameDialogSavesWhatIsTypedAndCancelSavesNothing) {
    OpenEditor e;
    open(e);
    const std::vector<std::string> saveEntries = {kSaveNewPresetEntry, kSaveCurrentPresetEntry};
    const qzgui::drawn::TextDialogLayout layout = qzgui::drawn::layoutTextDialog();

    // Typed past the field's 31 characters, edited, Enter for OK.
    run(e, [&] {
        driver->click(e.x + kSaveButton.x, e.y + kSaveButton.y);
        chooseFromMenu(saveEntries, 0);
        Geometry dialog;
        ASSERT_TRUE(driver->waitForTitled("Save Preset As", dialog));
        EXPECT_EQ(dialog.width, layout.width);
        // 14 characters, and BackSpace takes the x away again. The 13 left end in a space, to
        // which the later text is added.
        driver->type("Bright Vocal x");
        driver->key(XK_BackSpace);
        // Edited at the caret: the first letter again, then on at the end.
        driver->key(XK_Home);
        // Takes the B at the caret, which the next line types again. A wrong caret would show in
        // the file's name.
        driver->key(XK_Delete);
        driver->type("B");
        driver->key(XK_End);
        // Of these 34 characters 18 still fit: 13 + 18 = 31. The field drops the rest, from the
        // "n" of "Long" on.
        driver->type("- Take 2 With A Long Tail Of Words");
        driver->key(XK_Return);
        EXPECT_TRUE(driver->waitGone(dialog.window));
    });
    const std::string saved = std::string("Bright Vocal - Take 2 With A Lo");
    ASSERT_EQ(saved.size(), 31u);
    EXPECT_TRUE(fs::exists(presetFolder / (saved + ".prg")));
    // VST 2 gives a program name 24 characters, while the file keeps all 31.
    EXPECT_EQ(e.programName().substr(0, 24), saved.substr(0, 24));
    // The folder exists by now because the first save has created it; iterating over a missing one
    // would throw.
    const auto countPresets = [&] {
        int n = 0;
        for (const auto& f : fs::directory_iterator(presetFolder))
            n += f.path().extension() == ".prg";
        return n;
    };
    EXPECT_EQ(countPresets(), 1);

    // The Cancel button, and the close box, save nothing.
    run(e, [&] {
        driver->click(e.x + kSaveButton.x, e.y + kSaveButton.y);
        chooseFromMenu(saveEntries, 0);
        Geometry dialog;
        ASSERT_TRUE(driver->waitForTitled("Save Preset As", dialog));
        driver->type("Nope");
        // The layout is relative to the dialog's window, so its screen position is added to the
        // middle of the button.
        driver->click(dialog.x + (layout.cancel.left + layout.cancel.right) / 2,
                      dialog.y + (layout.cancel.top + layout.cancel.bottom) / 2);
        EXPECT_TRUE(driver->waitGone(dialog.window));

        driver->click(e.x + kSaveButton.x, e.y + kSaveButton.y);
        chooseFromMenu(saveEntries, 0);
        ASSERT_TRUE(driver->waitForTitled("Save Preset As", dialog));
        driver->type("Closed");
        // Asks the window to close as a window manager's close box would, without a key or click
        // inside the dialog.
        driver->sendCloseRequest(dialog.window);
        EXPECT_TRUE(driver->waitGone(dialog.window));
    });
    // The count also catches a file saved under a name other than the two looked for below.
    EXPECT_EQ(countPresets(), 1);
    EXPECT_FALSE(fs::exists(presetFolder / "Nope.prg"));
    EXPECT_FALSE(fs::exists(presetFolder / "Closed.prg"));
}

TEST_F(X11Editor, SavingErrorAndAboutBoxesCloseWithTheirOkButton) {
    OpenEditor e;
    open(e);

    // A documents folder that is a file: the preset folder cannot be made.
    fs::remove_all(home / "Documents");
    { std::ofstream(home / "Documents") << "not a folder"; }
    run(e, [&] {
        driver->click(e.x + kSaveButton.x, e.y + kSaveButton.y);
        // Entry 1 asks for a name too in this state, where no preset has been chosen since the
        // editor opened.
        chooseFromMenu({kSaveNewPresetEntry, kSaveCurrentPresetEntry}, 1);
        Geometry dialog;
        ASSERT_TRUE(driver->waitForTitled("Save Preset As", dialog));
        driver->type("Lost");
        driver->key(XK_Return);
        Geometry box;
        ASSERT_TRUE(driver->waitForTitled(kSavingErrorCaption, box));
        // The first Return accepted the name, and this one belongs to the error box. Waiting for
        // the box in between keeps the two apart.
        driver->key(XK_Return);
        EXPECT_TRUE(driver->waitGone(box.window));
    });
    expectShows(e, 1);

    // The separators have to be listed, because they add to the menu's height, which
    // chooseFromMenu checks.
    const std::vector<std::string> utility = {kAboutEntry, "-", kWebsiteEntry, "-", kSupportEntry,
                                              kStoreEntry, "-", kUpdatesEntry};
    run(e, [&] {
        driver->click(e.x + kUtilityButton.x, e.y + kUtilityButton.y);
        chooseFromMenu(utility, 0);
        Geometry box;
        ASSERT_TRUE(driver->waitForTitled(kAboutCaption, box));
        const qzgui::drawn::MessageLayout layout = qzgui::drawn::layoutMessage(kAboutText);
        EXPECT_EQ(box.width, layout.width);
        EXPECT_EQ(box.height, layout.height);

        // Loud audio on this thread, as on a host's audio thread, while the
        // box holds the editor's thread: the meters in its window still move.
        const PixelBuffer before = driver->grab(e.editorWindow, kWidth, kHeight);
        // A sine with a peak of 0.9 in both channels, against the silence shown in the first
        // picture.
        std::vector<float> left(22050), right(22050);
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = 0.9f * static_cast<float>(std::sin(0.3 * static_cast<double>(i)));
        e.host.process(left, right, 512);
        // Leaves time for the meters to be redrawn while the box is still open.
        driver->settle(300);
        const PixelBuffer during = driver->grab(e.editorWindow, kWidth, kHeight);
        EXPECT_NE(qzgui::checksum(before, before.bounds()),
                  qzgui::checksum(during, during.bounds()));

        // Closed by the pointer, where the saving error above was closed by a key.
        driver->click(box.x + (layout.ok.left + layout.ok.right) / 2,
                      box.y + (layout.ok.top + layout.ok.bottom) / 2);
        EXPECT_TRUE(driver->waitGone(box.window));
    });
}

TEST_F(X11Editor, TwoInstancesEachWithItsOwnWindow) {
    OpenEditor first, second;
    open(first, 20, 20);
    // The first host window reaches from y 20 to 20 + 289 + 40 = 349, so this one at 420 does not
    // cover it. Clicks and grabs need both in plain view.
    open(second, 20, 420);
    EXPECT_NE(first.editorWindow, second.editorWindow);
    run(first, [&] {
        driver->drag(first.x + kThresholdKnob.x, first.y + kThresholdKnob.y,
                     first.x + kThresholdKnob.x + 40, first.y + kThresholdKnob.y - 40);
    });
    // Each run idles the one editor it is given; the other rests meanwhile.
    run(second, [&] { driver->click(second.x + kBypassLamp.x, second.y + kBypassLamp.y); });
    // Each saw only its own gesture, although both windows were idled.
    EXPECT_FALSE(editsOf(first.host.calls, 2).values.empty());
    // An instance that shared state with its neighbour would show the other's parameter here.
    EXPECT_TRUE(editsOf(first.host.calls, 1).values.empty());
    EXPECT_EQ(editsOf(second.host.calls, 1).values.size(), 1u);
    EXPECT_TRUE(editsOf(second.host.calls, 2).values.empty());
    EXPECT_EQ(first.host.getParameter(1), 0.0f);
    EXPECT_EQ(second.host.getParameter(1), 1.0f);
    expectShows(first, 2);
    expectShows(second, 1);
}

TEST_F(X11Editor, HostsAsTheyAreLeaveNothingBehind) {
    TestHost host;
    ASSERT_TRUE(host.load());
    host.start();
    const Window window = driver->createHostWindow(30, 30, kWidth, kHeight);
    void* parent = windowPointer(window);

    // Opcodes in any order: idle and close with no window, open twice.
    host.dispatch(effEditIdle);
    host.dispatch(effEditClose);
    host.dispatch(effEditClose);
    // Counted after loading and after the stray calls, so that what the module itself holds open
    // is part of the base.
    const int descriptors = x11test::openDescriptors();

    // A hundred rounds, so a window or descriptor kept by a single opening adds up. The first
    // round also opens twice and closes twice.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, parent), 1);
        if (i == 0) {
            // A second open with the editor already there also answers 1, and one close must still
            // clear the window away.
            ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, parent), 1);
        }
        host.dispatch(effEditIdle);
        host.dispatch(effEditClose);
        if (i == 0) host.dispatch(effEditClose);
        ASSERT_TRUE(driver->children(window).empty()) << "after opening " << i + 1 << " times";
    }
    EXPECT_EQ(x11test::openDescriptors(), descriptors);

    // The host destroys its window before it closes the editor.
    const Window doomed = driver->createHostWindow(30, 30, kWidth, kHeight);
    ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, windowPointer(doomed)), 1);
    host.dispatch(effEditIdle);
    // The X server destroys the editor's window together with its parent, so the two idles that
    // follow work with an id that no longer exists.
    driver->destroyWindow(doomed);
    host.dispatch(effEditIdle);
    host.dispatch(effEditIdle);
    host.dispatch(effEditClose);
    EXPECT_EQ(x11test::openDescriptors(), descriptors);

    // The instance goes away with its window open.
    ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, parent), 1);
    host.dispatch(effEditIdle);
    // Makes sure there is a window to lose, or the empty list after unload would prove nothing.
    EXPECT_EQ(driver->children(window).size(), 1u);
    host.unload();
    EXPECT_TRUE(driver->children(window).empty());
    EXPECT_EQ(x11test::openDescriptors(), descriptors);
}

std::atomic<int> gHostErrors{0};
int hostErrorHandler(Display*, XErrorEvent*) {
    ++gHostErrors;
    return 0;
}
int hostIoErrorHandler(Display*) {
    return 0;
}

// Editors of two instances open, idle and close on two threads at once, as
// hosts with a user-interface thread per window do. Afterwards the process's
// X error handlers are the host's again, so once the module is unloaded an
// X error on the host's connection reaches the host and nothing of ours.
TEST_F(X11Editor, ErrorHandlersAreTheHostsAgainAfterEditorsOnTwoThreads) {
    using MainProc = AEffect* (*)(audioMasterCallback);
    const XErrorHandler before = XSetErrorHandler(&hostErrorHandler);
    const XIOErrorHandler beforeIo = XSetIOErrorHandler(&hostIoErrorHandler);
    void* module = openModule(TestHost::modulePath().c_str());
    ASSERT_NE(module, nullptr);
    const auto entry = reinterpret_cast<MainProc>(moduleSymbol(module, "main"));
    ASSERT_NE(entry, nullptr);
    const Window parents[2] = {driver->createHostWindow(20, 20, kWidth, kHeight),
                               driver->createHostWindow(20, 420, kWidth, kHeight)};

    constexpr int kRounds = 15;
    std::atomic<int> opened{0}, failures{0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto editor = [&](int k) {
        AEffect* e = entry(&quietHost);
        if (!e) {
            ++failures;
            return;
        }
        e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
        for (int round = 0; round < kRounds; ++round) {
            if (e->dispatcher(e, effEditOpen, 0, 0, windowPointer(parents[k]), 0.0f) != 1)
                ++failures;
            // Both windows open at once, so the two threads' calls overlap.
            ++opened;
            while (opened < 2 * (round + 1) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            for (int i = 0; i < 30; ++i) e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
            e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
        }
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    };
    std::thread first(editor, 0), second(editor, 1);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);

    const XErrorHandler after = XSetErrorHandler(&hostErrorHandler);
    const XIOErrorHandler afterIo = XSetIOErrorHandler(&hostIoErrorHandler);
    EXPECT_TRUE(after == &hostErrorHandler) << "an error handler of the module is left installed";
    EXPECT_TRUE(afterIo == &hostIoErrorHandler) << "an I/O error handler of the module is left";
    closeModule(module);
    void* still = dlopen(TestHost::modulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr) << "the module could not be unloaded";
    if (still) dlclose(still);

    // The host's next X error: a request on a window that does not exist.
    gHostErrors = 0;
    XMapWindow(driver->connection(), static_cast<Window>(0x7ffff1));
    XSync(driver->connection(), False);
    EXPECT_EQ(gHostErrors.load(), 1);
    for (Window w : parents) driver->destroyWindow(w);
    XSetErrorHandler(before);
    XSetIOErrorHandler(beforeIo);
}

// The editor's connection dies under it, as when its X server goes away:
// the editor notices, closes without a word to the server and frees what
// is its own (the sanitizer build finds a GC left behind).
TEST_F(X11Editor, EditorWhoseConnectionDiedClosesAndFreesItsOwn) {
    TestHost host;
    ASSERT_TRUE(host.load());
    host.start();
    const Window parent = driver->createHostWindow(30, 30, kWidth, kHeight);
    const int descriptors = x11test::openDescriptors();
    ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, windowPointer(parent)), 1);
    host.dispatch(effEditIdle);
    ASSERT_EQ(driver->children(parent).size(), 1u);

    // Every socket of this process but the driver's is the editor's connection.
    int cut = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        struct stat info;
        if (fd == ConnectionNumber(driver->connection()) || fstat(fd, &info) != 0 ||
            !S_ISSOCK(info.st_mode))
            continue;
        cut += shutdown(fd, SHUT_RDWR) == 0;
    }
    ASSERT_EQ(cut, 1);
    for (int i = 0; i < 3; ++i) host.dispatch(effEditIdle);
    host.setParameter(kParamThreshold, 0.3f);
    host.dispatch(effEditIdle);
    host.dispatch(effEditClose);
    EXPECT_EQ(x11test::openDescriptors(), descriptors);

    // The instance opens a new window on a new connection.
    ASSERT_EQ(host.dispatch(effEditOpen, 0, 0, windowPointer(parent)), 1);
    host.dispatch(effEditIdle);
    driver->settle();
    EXPECT_EQ(driver->children(parent).size(), 1u);
    host.dispatch(effEditClose);
    driver->destroyWindow(parent);
}

// No window system, or no window to open in: effEditOpen answers 0.
TEST(X11EditorWithout, DisplayOrParentWindowOpensNothing) {
    const char* display = std::getenv("DISPLAY");
    // A copy, because setenv may make the pointer from getenv invalid. After that display only
    // tells whether the variable was set.
    const std::string saved = display ? display : "";
    struct Case {
        const char* display;  // null: unset
        std::uintptr_t parent;
    };
    // The parent is never null here, so the 0 has to come from the missing display.
    const Case cases[] = {{nullptr, 0x3a00007}, {":9999", 0x3a00007}, {"", 0x3a00007}};
    for (const Case& c : cases) {
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        TestHost host;
        ASSERT_TRUE(host.load());
        // Counted after loading, so a difference can only come from the failed open and the calls
        // after it.
        const int descriptors = x11test::openDescriptors();
        EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(c.parent)), 0);
        host.dispatch(effEditIdle);
        host.dispatch(effEditClose);
        EXPECT_EQ(x11test::openDescriptors(), descriptors);
    }
    // Put back before the second half needs it and for the tests that follow; a variable that was
    // unset is unset again.
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    // Without a display to return to, the remaining cases would fail for the reason already
    // tested.
    if (saved.empty()) return;

    // With a display: a null parent, and an id that names no window.
    TestHost host;
    ASSERT_TRUE(host.load());
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, nullptr), 0);
    // Using an unknown id raises an X error, and Xlib's default handler ends the process on one.
    // The open has to answer 0 instead.
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(std::uintptr_t{0x7ffff1})),
              0);
    host.dispatch(effEditClose);
}

}  // namespace
