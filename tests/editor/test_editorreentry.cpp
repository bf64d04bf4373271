// A host's idle and close that arrive while a menu, the name dialog or a
// message box is open, as they do where the modal loop dispatches the host's
// messages (timers) meanwhile: the frame stays until the modal has returned.
#include <functional>

#include "editorfixture.h"

namespace editortest {
namespace {

// A parent window whose backend runs a hook inside every modal call.
class ReentrantParent : public VirtualParent {
public:
    ReentrantParent() { registerVirtualParent(this, this); }
    ~ReentrantParent() override { unregisterVirtualParent(this); }
    void* parentWindow() { return this; }

    std::function<void()> duringModal;
    std::int32_t menuAnswer = -1;
    std::string typed;
    PlatformFrameCallback* callback = nullptr;
    int framesAlive = 0;
    int modalsRun = 0;

private:
    class Backend : public PlatformFrame {
    public:
        explicit Backend(ReentrantParent& parent) : parent(parent) { ++parent.framesAlive; }
        ~Backend() override {
            --parent.framesAlive;
            parent.callback = nullptr;
        }
        void invalidRect(const CRect&) override {}
        std::int32_t popupMenu(const PopupMenuRequest&) override {
            modal();
            return parent.menuAnswer;
        }
        bool runTextDialog(const TextDialogRequest& request) override {
            modal();
            request.command(request.okId, parent.typed.c_str());
            return true;
        }
        bool showMessage(const char*, const char*) override {
            modal();
            return true;
        }

    private:
        void modal() {
            ++parent.modalsRun;
            if (parent.duringModal) parent.duringModal();
        }
        ReentrantParent& parent;
    };

    PlatformFrame* createPlatformFrame(const CRect&, PlatformFrameCallback* cb) override {
        callback = cb;
        return new Backend(*this);
    }
};

class EditorReentry : public EditorTest {
protected:
    void click(CCoord x, CCoord y) {
        ASSERT_NE(parent.callback, nullptr);
        parent.callback->platformMouseDown(CPoint(x, y), kLButton);
        if (parent.callback) parent.callback->platformMouseUp(CPoint(x, y), kLButton);
    }
    bool openIn() { return dispatch(effEditOpen, 0, 0, parent.parentWindow()) == 1; }

    ReentrantParent parent;
};

TEST_F(EditorReentry, IdleAndCloseInsideTheMenuCloseWhenItReturns) {
    ASSERT_TRUE(openIn());
    parent.menuAnswer = 0;  // "Factory Setting"
    parent.duringModal = [&] {
        idle(2);
        close();
        idle();
        // Not while the old window's menu is still open.
        EXPECT_EQ(dispatch(effEditOpen, 0, 0, parent.parentWindow()), 0);
        EXPECT_EQ(parent.framesAlive, 1);
    };
    RecordingHost::calls().clear();
    click(330, 14);  // the program name opens the preset menu
    EXPECT_EQ(parent.modalsRun, 1);
    // The choice of a menu whose window was closed meanwhile does nothing.
    EXPECT_TRUE(callsOf(audioMasterAutomate).empty());
    EXPECT_FALSE(editor()->isEditorOpen());

    idle();
    EXPECT_EQ(parent.framesAlive, 0);
    parent.duringModal = nullptr;
    EXPECT_TRUE(openIn());
    EXPECT_EQ(parent.framesAlive, 1);
}

TEST_F(EditorReentry, CloseInsideTheNameDialogAndTheBox) {
    editor()->setDesktop(nullptr);  // the standard desktop: the frame's backend
    ASSERT_TRUE(openIn());
    parent.menuAnswer = 0;  // "Save New Preset As..."
    parent.typed = "Late";
    int modalsAtClose = 0;
    parent.duringModal = [&] {
        // The name dialog is the second modal (after the save menu).
        if (parent.modalsRun == 2) {
            modalsAtClose = parent.modalsRun;
            idle();
            close();
        }
    };
    click(202, 14);  // the save menu
    EXPECT_EQ(modalsAtClose, 2);
    // What the user confirmed is saved; the window goes at the next idle.
    EXPECT_TRUE(fs::exists(presetFolder + "Late.prg"));
    EXPECT_EQ(parent.framesAlive, 1);
    idle();
    EXPECT_EQ(parent.framesAlive, 0);

    // The About box, with the instance going away right after.
    ASSERT_TRUE(openIn());
    parent.modalsRun = 0;
    parent.duringModal = [&] {
        if (parent.modalsRun == 2) close();
    };
    click(457, 14);  // the utility menu, first entry: About
    EXPECT_EQ(parent.modalsRun, 2);
    vst.reset();
    EXPECT_EQ(parent.framesAlive, 0);
}

}  // namespace
}  // namespace editortest
