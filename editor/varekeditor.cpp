/*
 * Builds the plug-in's window from the skin layout table, passes the user's actions on to the
 * plug-in and shows the plug-in's values. Control events arrive in valueChanged, which forwards
 * parameter edits and serves the menus and preset arrows. Changes in the other direction may come
 * from any thread, so setParameter only records them in atomics, and idle puts them into the
 * controls. A close that arrives while a menu or dialog is open is put off through closePending.
 * The frame owns the views, so the pointers to them are good only while it exists.
 */
#include "editor/varekeditor.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "editor/editordesktop.h"
#include "editor/parameterhint.h"
#include "editor/presetnamedialog.h"
#include "plugin/varekvst.h"
#include "presets/presetfile.h"
#include "presets/presetfolder.h"
#include "qzversion.h"

// savePresetAs compares the chosen entry's text with these two constants, so the menu has to be
// filled from them and not from separate literals.
const char kSaveNewPresetEntry[] = "Save New Preset As...";
const char kSaveCurrentPresetEntry[] = "Save Current Preset";
const char kSavingErrorCaption[] = "SAVING ERROR!";
const char kNoPresetFolderText[] =
    "The Presets Directory does not exist.\n\nPlease ensure the installation succeeded "
    "successfully, reinstall if necessary.";
const char kPresetNotWrittenText[] =
    "The preset could not be written.\n\nPlease check that the Presets Directory can be "
    "written to and that the disk is not full.";
const char kAboutEntry[] = "About QZ DeEsser KR4T-3...";
const char kAboutCaption[] = "About QZ DeEsser KR4T-3";
const char kAboutText[] = "Version " QZ_VERSION
                          "\n\nSignal processing and design by Varekworks.\n"
                          "Thanks to everyone who tested and listened.";
const char kWebsiteEntry[] = "Varekworks Website";
const char kSupportEntry[] = "Online Support";
const char kStoreEntry[] = "Online Store";
const char kUpdatesEntry[] = "Check Updates";
// The maker's pages sit under a reserved domain until the real addresses are
// settled, so no menu entry can send a user to a site we do not control.
const char kHomePageAddress[] = "https://www.varekworks.example/";
const char kSupportPageAddress[] = "https://www.varekworks.example/support/";
const char kDownloadsPageAddress[] = "https://www.varekworks.example/downloads/";
const char kStorePageAddress[] = "https://www.varekworks.example/store/";
const char kNoWebOpenerText[] =
    "No program could be found to open the web page.\n\nPlease open this address in your web "
    "browser:\n\n";

namespace {

constexpr CColor kHintColour = {187, 187, 187, 255};
// Room for a name the plug-in writes. Its name calls take a bare pointer and no length, so the
// buffers passed to them have this size.
constexpr int kNameBufferSize = 256;

// Copies at most maxChars characters and then the terminator, so the target needs maxChars + 1
// places. With maxChars 31, a text of 40 characters leaves 31 and a zero at index 31. A null
// source gives an empty string.
void copyText(char* to, const char* from, std::size_t maxChars) {
    std::size_t n = 0;
    if (from)
        for (; n < maxChars && from[n]; ++n) to[n] = from[n];
    to[n] = 0;
}

// Makes a view and adds it to the frame, which owns it from then on.
template <class T, class... Args>
T* addView(CFrame* frame, Args&&... args) {
    T* view = new (std::nothrow) T(std::forward<Args>(args)...);
    // A refused view does not belong to the frame, so it is deleted here. The caller gets null, as
    // it does when the allocation fails, and has to check before using the view.
    if (view && !frame->addView(view)) {
        delete view;
        view = nullptr;
    }
    return view;
}

CRect rectOf(skinlayout::ViewIndex v) {
    // The exclusive edges carry over unchanged: the bypass view runs from 554 to 615 and from 127
    // to 142, which is the 61 by 15 of one frame of its strip.
    const skinlayout::Box& b = skinlayout::view(v).rect;
    return CRect(b.left, b.top, b.right, b.bottom);
}
std::int32_t tagOf(skinlayout::ViewIndex v) {
    return skinlayout::view(v).tag;
}
// Meant for views that have a bitmap: for bitmap 0, strip finds no match and falls back to its
// first entry, the background.
const skinlayout::Strip& stripOf(skinlayout::ViewIndex v) {
    return skinlayout::strip(skinlayout::view(v).bitmap);
}

// The skin's strips for one opening, each loaded once; the controls take
// their own references, so these are let go when the window is built.
class StripBitmaps {
public:
    // The background stays the editor's: it is handed out by of but never put into loaded, so the
    // destructor does not let go of it.
    explicit StripBitmaps(CBitmap* background) : background(background) {}
    ~StripBitmaps() {
        for (CBitmap* bitmap : loaded)
            if (bitmap) bitmap->forget();
    }
    StripBitmaps(const StripBitmaps&) = delete;
    StripBitmaps& operator=(const StripBitmaps&) = delete;

    // Finds the view's bitmap by resource number and loads it at first use, so the four knobs
    // share one bitmap and the two LED strips another. Null means that the view has no bitmap or
    // that it could not be allocated.
    CBitmap* of(skinlayout::ViewIndex v) {
        const std::int32_t id = skinlayout::view(v).bitmap;
        if (id == 0) return nullptr;
        if (id == kBitmapBackground) return background;
        for (std::size_t i = 0; i < kCount; ++i) {
            if (skinlayout::kStrips[i].id != id) continue;
            if (!loaded[i]) loaded[i] = new (std::nothrow) CBitmap(id);
            return loaded[i];
        }
        return nullptr;
    }

private:
    static constexpr std::size_t kCount =
        sizeof(skinlayout::kStrips) / sizeof(skinlayout::kStrips[0]);
    CBitmap* background;
    CBitmap* loaded[kCount] = {};
};

}  // namespace

// Without a VST instance the base class gets a null effect, and ownPlugin stays empty, so the
// caller's plugin is not deleted with the editor.
CVarekEditor::CVarekEditor(CEditorPlugin& plugin) : CVarekEditor(nullptr, &plugin) {}

CVarekEditor::CVarekEditor(AudioEffect* effect, CEditorPlugin* plugin)
    : AEffGUIEditor(effect), desktop(&CEditorDesktop::standard()), plugin(plugin) {
    enteredName[0] = 0;
    for (std::atomic<float>& v : recordedValues) v.store(0.0f, std::memory_order_relaxed);
    // Loaded once and reused by each opening, for the frame as well as for the hint line.
    background = new (std::nothrow) CBitmap(kBitmapBackground);
    rect.top = 0;
    rect.left = 0;
    rect.bottom = kEditorHeight;
    rect.right = kEditorWidth;
}

CVarekEditor::~CVarekEditor() {
    // The window goes before the background, which its frame and hint line draw with.
    close();
    if (background) background->forget();
    background = nullptr;
}

void CVarekEditor::setDesktop(CEditorDesktop* newDesktop) {
    desktop = newDesktop ? newDesktop : &CEditorDesktop::standard();
}

bool CVarekEditor::open(void* ptr) {
    if (frame) close();
    if (frame) return false;  // still inside a menu or dialog of the last window
    // plugin is null when the adapter for a VST instance could not be allocated. The code below
    // uses it unchecked, so the opening has to stop here.
    if (!plugin || !ptr) return false;
    AEffGUIEditor::open(ptr);
    setKnobMode(kLinearMode);

    frame = new (std::nothrow) CFrame(CRect(0, 0, kEditorWidth, kEditorHeight), ptr, this);
    // No window system to show it in (no display, or a parent that is no
    // window): no editor rather than one nobody can see.
    if (!frame || !frame->hasPlatformWindow()) {
        // Undoes the base class's open as well. editorOpen is not set yet, so setParameter has
        // recorded nothing for this attempt.
        delete frame;
        frame = nullptr;
        AEffGUIEditor::close();
        return false;
    }
    frame->setBackground(background);

    StripBitmaps bitmaps(background);

    // Changes are recorded from here on, so none that arrives while the
    // controls read their values is lost; recording touches no control.
    recordedChanges.store(0, std::memory_order_relaxed);
    // Set only after the old change bits are cleared; the other order could wipe out a change
    // recorded in between.
    editorOpen.store(true, std::memory_order_release);

    using namespace skinlayout;
    // The views are added in the order of ViewIndex. Any of them can turn out null, so each use of
    // one is guarded.
    saveMenu = addView<CButtonMenu>(frame, rectOf(kSaveMenuView), this, tagOf(kSaveMenuView),
                                    nullptr, nullptr, kPopupStyle);
    if (saveMenu) {
        saveMenu->addEntry(kSaveNewPresetEntry);
        saveMenu->addEntry(kSaveCurrentPresetEntry);
    }

    programNameText = addView<CStaticText>(frame, rectOf(kProgramNameView), nullptr, 0);
    if (programNameText) {
        programNameText->setFont(kSystemFont);
        programNameText->setFontColor(kCyanCColor);
        programNameText->setTxtFace(kBoldFace);
    }
    refreshProgramName();

    // Shares its rectangle with the program name, so it has to be added after it to lie on top.
    presetMenu = addView<CButtonMenu>(frame, rectOf(kPresetMenuView), this, tagOf(kPresetMenuView),
                                      nullptr, nullptr, kPopupStyle);
    fillPresetMenu();

    previousButton =
        addView<CKickButton>(frame, rectOf(kPreviousView), this, tagOf(kPreviousView),
                             stripOf(kPreviousView).frameHeight, bitmaps.of(kPreviousView));
    if (previousButton) previousButton->setValue(0.0f);
    nextButton = addView<CKickButton>(frame, rectOf(kNextView), this, tagOf(kNextView),
                                      stripOf(kNextView).frameHeight, bitmaps.of(kNextView));
    if (nextButton) nextButton->setValue(0.0f);

    utilityMenu = addView<CButtonMenu>(frame, rectOf(kUtilityMenuView), this,
                                       tagOf(kUtilityMenuView), nullptr, nullptr, kPopupStyle);
    if (utilityMenu) {
        // utilityChosen goes by an entry's text and not its position, so the entries can be
        // reordered without touching it.
        for (const char* entry :
             {kAboutEntry, "-", kWebsiteEntry, "-", kSupportEntry, kStoreEntry, "-", kUpdatesEntry})
            utilityMenu->addEntry(entry);
    }

    const CRect hintRect = rectOf(kHintView);
    hintDisplay = addView<CParamDisplay>(frame, hintRect, bitmaps.of(kHintView), 0);
    if (hintDisplay) {
        // Shifts the background by the view's own corner, 485 and 5, so that the line shows the
        // part of the skin behind it and not the skin's top left corner.
        hintDisplay->setBackOffset(CPoint(hintRect.left, hintRect.top));
        hintDisplay->setHoriAlign(kLeftText);
        hintDisplay->setFont(kNormalFontSmaller);
        hintDisplay->setFontColor(kHintColour);
        // The formatter gets the address of lastTouchedParameter, so a later change of the index
        // reaches it without another call here.
        hintDisplay->setStringConvert(formatParameterHint, &lastTouchedParameter);
        hintDisplay->setValue(0.0f);
    }

    auto onOff = [&](ViewIndex v) {
        return addView<COnOffButton>(frame, rectOf(v), this, tagOf(v), bitmaps.of(v));
    };
    bypassButton = onOff(kBypassView);
    filterModeButton = onOff(kFilterModeView);
    listenButton = onOff(kListenView);

    // Frame count and height come from the strip: 65 frames of 67 pixels, a bitmap 4355 pixels
    // high.
    auto knob = [&](ViewIndex v) {
        return addView<CAnimKnob>(frame, rectOf(v), this, tagOf(v), stripOf(v).frames,
                                  stripOf(v).frameHeight, bitmaps.of(v));
    };
    thresholdKnob = knob(kThresholdView);
    rangeKnob = knob(kRangeView);
    frequencyKnob = knob(kFrequencyView);
    masterKnob = knob(kMasterView);

    // One position per frame.
    meterModeSwitch = addView<CHorizontalSwitch>(
        frame, rectOf(kMeterModeView), this, tagOf(kMeterModeView), stripOf(kMeterModeView).frames,
        stripOf(kMeterModeView).frameHeight, stripOf(kMeterModeView).frames,
        bitmaps.of(kMeterModeView));

    auto movie = [&](ViewIndex v) {
        return addView<CMovieBitmap>(frame, rectOf(v), this, tagOf(v), stripOf(v).frames,
                                     stripOf(v).frameHeight, bitmaps.of(v));
    };
    mainMeter = movie(kMainMeterView);
    ledLeft = movie(kLedLeftView);
    ledRight = movie(kLedRightView);

    // Has to come before the knobs take their default values, which are read back from the
    // controls.
    for (std::int32_t index = kTagBypass; index <= kTagMeterMode; ++index)
        if (CControl* control = parameterControl(index))
            control->setValue(plugin->getParameter(index));
    // A knob's Ctrl-click goes back to the value the window opened with.
    for (CAnimKnob* k : {thresholdKnob, rangeKnob, frequencyKnob, masterKnob})
        if (k) k->setDefaultValue(k->getValue());
    if (mainMeter) mainMeter->setValue(0.0f);
    if (ledLeft) ledLeft->setValue(0.0f);
    if (ledRight) ledRight->setValue(0.0f);

    return true;
}

void CVarekEditor::close() {
    // Cleared before anything is torn down, so that setParameter stops recording. A close that is
    // put off below already counts as closed.
    editorOpen.store(false, std::memory_order_release);
    // A host may idle or close the editor from inside a menu or dialog (a
    // modal loop that dispatches its messages): the frame and the control
    // that opened it are still in use, so the frame goes when that returns.
    if (frame && frame->isInModal()) {
        // idle tries again at each call until no menu or dialog is open. Meanwhile valueChanged
        // ignores the controls.
        closePending = true;
        return;
    }
    closePending = false;
    if (frame) {
        delete frame;
        frame = nullptr;
    }
    // The views went with the frame. refreshProgramName does not ask whether the window is open,
    // so a pointer left behind would make it write to a deleted view.
    forgetControls();
    // Changes not yet applied can be dropped, because the next open reads parameters 1 to 8 from
    // the plug-in.
    recordedChanges.store(0, std::memory_order_relaxed);
    AEffGUIEditor::close();
}

// A new view member needs its line here too. The background is left out because it outlives the
// window.
void CVarekEditor::forgetControls() {
    hintDisplay = nullptr;
    thresholdKnob = nullptr;
    rangeKnob = nullptr;
    frequencyKnob = nullptr;
    masterKnob = nullptr;
    mainMeter = nullptr;
    meterModeSwitch = nullptr;
    utilityMenu = nullptr;
    presetMenu = nullptr;
    saveMenu = nullptr;
    programNameText = nullptr;
    previousButton = nullptr;
    nextButton = nullptr;
    bypassButton = nullptr;
    filterModeButton = nullptr;
    listenButton = nullptr;
    ledLeft = nullptr;
    ledRight = nullptr;
}

// Null for an index without a control, such as 0, and also when the control could not be made or
// has gone with the window, so callers check the result.
CControl* CVarekEditor::parameterControl(std::int32_t index) const {
    switch (index) {
        case kTagBypass: return bypassButton;
        case kTagThreshold: return thresholdKnob;
        case kTagRange: return rangeKnob;
        case kTagFrequency: return frequencyKnob;
        case kTagListen: return listenButton;
        case kTagMasterLevel: return masterKnob;
        case kTagFilterMode: return filterModeButton;
        case kTagMeterMode: return meterModeSwitch;
        default: return nullptr;
    }
}

// Only appends, so a refill has to empty the menu first. valueChanged uses an entry's position as
// the record number, so the factory entry and the separator have to fill exactly the places below
// kFirstPresetRecord.
void CVarekEditor::fillPresetMenu() {
    if (presetMenu) {
        presetMenu->addEntry(kFactoryProgramName);
        presetMenu->addEntry("-");
    }
    // Runs even without a menu, so that the plug-in's own list is renewed. The count and the names
    // below have to be read after it.
    plugin->scanPresetFolder(kEffectName);
    if (!presetMenu) return;
    for (std::int32_t i = kFirstPresetRecord; i < plugin->getPresetCount(); ++i) {
        char name[kNameBufferSize] = "";
        plugin->getPresetName(i, name);
        presetMenu->addEntry(name);
    }
}

// ------------------------------------------------------------ interaction

void CVarekEditor::valueChanged(CDrawContext*, CControl* control) {
    // The host closed the window while the menu that chose this was open.
    if (!control || closePending) return;
    const std::int32_t tag = control->getTag();
    switch (tag) {
        // For these controls the tag is the parameter index, so it is passed on unchanged.
        case kTagBypass:
        case kTagThreshold:
        case kTagRange:
        case kTagFrequency:
        case kTagListen:
        case kTagMasterLevel:
        case kTagFilterMode:
        case kTagMeterMode: plugin->setParameterAutomated(tag, control->getValue()); break;
        case kTagPresetMenu: {
            if (!presetMenu) break;
            const std::int32_t chosen = presetMenu->getCurrent();
            if (chosen < kFirstPresetRecord)
                plugin->selectFactoryProgram(chosen);
            else
                plugin->selectPreset(chosen);
            if (frame) frame->setDirty(true);
            break;
        }
        case kTagSaveMenu: {
            if (!saveMenu) break;
            char entry[COptionMenu::kTextLength] = "";
            saveMenu->getCurrent(entry);
            savePresetAs(entry);
            break;
        }
        case kTagNextPreset:
            // Only the released value, below 0.5, moves to another preset; a report of the pressed
            // value does nothing, so one click does not count twice.
            if (control->getValue() < 0.5f) plugin->nextPreset();
            break;
        case kTagPreviousPreset:
            if (control->getValue() < 0.5f) plugin->previousPreset();
            break;
        case kTagUtilityMenu: {
            if (!utilityMenu) break;
            char entry[COptionMenu::kTextLength] = "";
            utilityMenu->getCurrent(entry);
            utilityChosen(entry);
            break;
        }
        default: break;
    }
}

// Settles the name first, then the path, and only then writes. Saving the current preset keeps its
// name and asks for one only while it is untitled.
void CVarekEditor::savePresetAs(const char* entry) {
    char name[kNameBufferSize] = "";
    bool proceed = false;
    if (std::strcmp(entry, kSaveNewPresetEntry) == 0) {
        proceed = askPresetName();
        copyText(name, enteredName, kProgramNameSize - 1);
    } else if (std::strcmp(entry, kSaveCurrentPresetEntry) == 0) {
        plugin->getCurrentPresetName(name);
        if (std::strcmp(name, kUntitledPresetName) == 0) {
            proceed = askPresetName();
            copyText(name, enteredName, kProgramNameSize - 1);
        } else {
            proceed = true;
        }
    }
    // Reached after Cancel, for an empty name and for an entry that matches neither text; nothing
    // has been written by then.
    if (!proceed) {
        if (frame) frame->setDirty(true);
        return;
    }

    char path[kPresetPathSize] = "";
    if (!findPresetFolder(kEffectName, path)) {
        desktop->showMessage(frame, kSavingErrorCaption, kNoPresetFolderText);
        return;
    }
    // A path that would not fit is never cut short: the save fails instead.
    const bool written = appendPresetName(path, name) && plugin->savePreset(path);

    // fillPresetMenu only appends, so without this the presets would be listed twice. The refill
    // also follows a failed save.
    if (presetMenu) presetMenu->removeAllEntry();
    fillPresetMenu();
    plugin->updateDisplay();
    refreshProgramName();
    if (frame) frame->setDirty(true);
    // Shown last, when the menu and the name are up to date, so nothing here touches the frame
    // after the message returns.
    if (!written) desktop->showMessage(frame, kSavingErrorCaption, kPresetNotWrittenText);
}

// An entry that matches no text, such as a separator, does nothing. If a page cannot be opened,
// the entry also becomes the caption of the message.
void CVarekEditor::utilityChosen(const char* entry) {
    // With nothing to open the page (no xdg-open), the user is told where
    // it is, to open it by hand, instead of the entry doing nothing.
    auto openPage = [&](const char* address) {
        if (desktop->openWebPage(address)) return;
        const std::string text = std::string(kNoWebOpenerText) + address;
        desktop->showMessage(frame, entry, text.c_str());
    };
    if (std::strcmp(entry, kAboutEntry) == 0)
        desktop->showMessage(frame, kAboutCaption, kAboutText);
    else if (std::strcmp(entry, kStoreEntry) == 0)
        openPage(kStorePageAddress);
    else if (std::strcmp(entry, kUpdatesEntry) == 0)
        openPage(kDownloadsPageAddress);
    else if (std::strcmp(entry, kSupportEntry) == 0)
        openPage(kSupportPageAddress);
    else if (std::strcmp(entry, kWebsiteEntry) == 0)
        openPage(kHomePageAddress);
}

// The dialog's answer is read from dialogNameBuffer alone: empty stands for Cancel, for OK on an
// empty field and for a dialog that was not shown. Of 40 typed characters the first 31 come back.
bool CVarekEditor::askPresetName() {
    // A dialog that cannot be shown must not hand back the name of an earlier save.
    dialogNameBuffer[0] = 0;
    desktop->runPresetNameDialog(frame);
    // The buffer is shared by the whole module; the copy gives this editor a name that another
    // editor's dialog cannot change.
    copyText(enteredName, dialogNameBuffer, kDialogNameSize - 1);
    return enteredName[0] != 0;
}

void CVarekEditor::refreshProgramName() {
    if (!plugin) return;
    char name[kNameBufferSize];
    plugin->getProgramName(name);
    if (programNameText) programNameText->setText(name);
}

// ------------------------------------------------- following the instance

void CVarekEditor::setParameter(VstInt32 index, float value) {
    if (!editorOpen.load(std::memory_order_acquire)) return;
    // For index 2 the bits are 512 + 4 = 516: kTouchedBit, which is bit 9, and bit 2. The range
    // check guards both the array and the shift; an index outside it still counts as touched.
    std::uint32_t changed = kTouchedBit;
    if (index >= 0 && index < kRecordedParameters) {
        recordedValues[index].store(value, std::memory_order_relaxed);
        changed |= 1u << index;
    }
    recordedTouched.store(index, std::memory_order_relaxed);
    // Pairs with the acquiring exchange in applyRecordedParameters: whoever sees the bit also sees
    // the value stored before it. Several changes of one parameter between two idles leave one bit
    // and the latest value.
    recordedChanges.fetch_or(changed, std::memory_order_release);
}

// Goes straight to the control and not through recordedChanges, so the next idle does not take it
// for a touched parameter.
void CVarekEditor::showOpeningValue(std::int32_t index, float value) {
    if (!editorOpen.load(std::memory_order_acquire)) return;
    CControl* const control = parameterControl(index);
    if (!control) return;
    control->setValue(value);
    for (CAnimKnob* k : {thresholdKnob, rangeKnob, frequencyKnob, masterKnob})
        if (k == control) k->setDefaultValue(k->getValue());
    if (frame) frame->setDirty(true);
}

void CVarekEditor::beginEdit(VstInt32 index) {
    if (plugin) plugin->beginEdit(index);
}

void CVarekEditor::endEdit(VstInt32 index) {
    if (plugin) plugin->endEdit(index);
}

void CVarekEditor::applyRecordedParameters() {
    // Takes and clears the bits in one step, so a change that arrives during the loop sets its bit
    // again and is applied at the next idle.
    const std::uint32_t changes = recordedChanges.exchange(0, std::memory_order_acquire);
    if (changes == 0) return;
    for (std::int32_t index = kTagBypass; index <= kTagMeterMode; ++index) {
        if (!(changes & (1u << index))) continue;
        if (CControl* control = parameterControl(index))
            control->setValue(recordedValues[index].load(std::memory_order_relaxed));
    }
    const std::int32_t touched = recordedTouched.load(std::memory_order_relaxed);
    // Set before the hint line is marked for redrawing, since its formatter was given this
    // member's address.
    lastTouchedParameter = touched;
    if (hintDisplay) {
        // For an index outside 1 to 8 the line keeps its old value but is still redrawn, because
        // the touched index may have changed.
        if (touched >= kTagBypass && touched <= kTagMeterMode)
            hintDisplay->setValue(recordedValues[touched].load(std::memory_order_relaxed));
        hintDisplay->setDirty(true);
    }
    if (frame) frame->setDirty(true);
}

void CVarekEditor::idle() {
    if (closePending) {
        // This idle may be running inside the modal loop that put the close off; then it does
        // nothing and leaves the frame alone.
        if (!frame || !frame->isInModal()) close();
        return;
    }
    if (!editorOpen.load(std::memory_order_acquire)) return;
    // Comes before the base class's idle so that its redraw already shows the new values.
    applyRecordedParameters();
    AEffGUIEditor::idle();
    if (closePending) {
        // Closed from inside a menu or dialog that this idle's events opened.
        close();
        return;
    }
    // plugin needs no check here: editorOpen is set only by an open that found it non-null.
    if (mainMeter) mainMeter->setValue(plugin->getParameter(kMeterMain));
    if (ledLeft) ledLeft->setValue(plugin->getParameter(kMeterLedA));
    if (ledRight) ledRight->setValue(plugin->getParameter(kMeterLedB));
}
