// The plug-in's window: a 660 x 289 skin with four knobs, three on/off
// buttons, the meter-source switch, the needle meter and two LED strips, the
// hint line, the program name, the preset, save and utility menus and the two
// preset arrows.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "editor/aeffguieditor.h"
#include "editor/cbuttonmenu.h"
#include "editor/cstatictext.h"
#include "editor/editorplugin.h"
#include "editor/skinlayout.h"
#include "platform/gui/toolkit.h"
#include "plugin/editorlink.h"
#include "presets/presetbank.h"

class CEditorDesktop;
class CVarekVST;

extern const char kSaveNewPresetEntry[];
extern const char kSaveCurrentPresetEntry[];
extern const char kSavingErrorCaption[];
extern const char kNoPresetFolderText[];
extern const char kPresetNotWrittenText[];
extern const char kAboutEntry[];
extern const char kAboutCaption[];
extern const char kAboutText[];
extern const char kWebsiteEntry[];
extern const char kSupportEntry[];
extern const char kStoreEntry[];
extern const char kUpdatesEntry[];
extern const char kHomePageAddress[];
extern const char kSupportPageAddress[];
extern const char kDownloadsPageAddress[];
extern const char kStorePageAddress[];
// Followed by the page's address, when no program could open the page.
extern const char kNoWebOpenerText[];

// The instance's editor factory (see EditorFactory).
CEditorLink* createVarekEditor(CVarekVST* effect);

class CVarekEditor : public AEffGUIEditor, public CControlListener, public CEditorLink {
public:
    // The VST instance's editor: it attaches itself to the instance.
    explicit CVarekEditor(CVarekVST* effect);
    // An editor without an instance: everything goes through plugin, which
    // must outlive it.
    explicit CVarekEditor(CEditorPlugin& plugin);
    ~CVarekEditor() override;

    // Opens only on a parent window the toolkit can show a frame in.
    bool open(void* ptr) override;
    void close() override;
    // Applies the parameter changes recorded since the last idle, redraws,
    // then reads the three meters.
    void idle() override;
    // Any thread: records the change for the next idle.
    void setParameter(VstInt32 index, float value) override;
    // The controls' gestures go to the plug-in.
    void beginEdit(VstInt32 index) override;
    void endEdit(VstInt32 index) override;

    // User-interface thread, for a plug-in whose values reach the editor only
    // after its window opened: the control shows the value as if the window
    // had opened with it (a knob's Ctrl-click goes back to it), and the hint
    // line is left as it is.
    void showOpeningValue(std::int32_t index, float value);

    void refreshProgramName() override;
    // Runs the name dialog; true with enteredName holding a name.
    virtual bool askPresetName();

    void valueChanged(CDrawContext* context, CControl* control) override;

    bool isEditorOpen() const override { return editorOpen.load(std::memory_order_acquire); }
    void parameterChanged(VstInt32 index, float value) override { setParameter(index, value); }

    // Null puts back the standard desktop.
    void setDesktop(CEditorDesktop* newDesktop);
    std::int32_t getLastTouchedParameter() const { return lastTouchedParameter; }
    const char* getEnteredName() const { return enteredName; }

private:
    // effect: the VST instance the editor attaches to, or null.
    CVarekEditor(AudioEffect* effect, CEditorPlugin* plugin);
    void fillPresetMenu();
    void savePresetAs(const char* entry);
    void utilityChosen(const char* entry);
    void applyRecordedParameters();
    CControl* parameterControl(std::int32_t index) const;
    void forgetControls();

    char enteredName[256];
    // Written at open and close on the user-interface thread, read by the
    // instance on any thread.
    std::atomic<bool> editorOpen{false};
    // Closed while a menu or dialog was open: the frame goes at the next idle.
    bool closePending = false;
    std::int32_t lastTouchedParameter = 1;
    CParamDisplay* hintDisplay = nullptr;
    CAnimKnob* thresholdKnob = nullptr;
    CAnimKnob* rangeKnob = nullptr;
    CAnimKnob* frequencyKnob = nullptr;
    CAnimKnob* masterKnob = nullptr;
    CMovieBitmap* mainMeter = nullptr;
    CHorizontalSwitch* meterModeSwitch = nullptr;
    CButtonMenu* utilityMenu = nullptr;
    CButtonMenu* presetMenu = nullptr;
    CButtonMenu* saveMenu = nullptr;
    CStaticText* programNameText = nullptr;
    CKickButton* previousButton = nullptr;
    CKickButton* nextButton = nullptr;
    COnOffButton* bypassButton = nullptr;
    COnOffButton* filterModeButton = nullptr;
    COnOffButton* listenButton = nullptr;
    CMovieBitmap* ledLeft = nullptr;
    CMovieBitmap* ledRight = nullptr;
    CBitmap* background = nullptr;

    // Parameter changes recorded by setParameter for the next idle: the value
    // of each parameter, a bit per parameter changed (bit 9: the last touched
    // index changed) and the last index touched.
    static constexpr int kRecordedParameters = kNumParameters;
    static constexpr std::uint32_t kTouchedBit = 1u << kRecordedParameters;
    std::atomic<float> recordedValues[kRecordedParameters];
    std::atomic<std::uint32_t> recordedChanges{0};
    std::atomic<std::int32_t> recordedTouched{1};

    CEditorDesktop* desktop;
    // The instance's own adapter when made for one.
    std::unique_ptr<CEditorPlugin> ownPlugin;
    CEditorPlugin* plugin;
};
