// The editor as an LV2 UI: an X11 child of the host's window (ui:parent),
// redrawn and pumped from the host's idle calls (ui:idleInterface), at the
// editor's fixed size (ui:resize). It reaches the plug-in through port
// writes and port notifications only, through CLv2EditorPlugin: control
// ports for the values, and patch messages on the plug-in's message ports
// for the program name (with the host's urid:map; without it the name stays
// in the UI).
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "editor/skinlayout.h"
#include "editor/varekeditor.h"
#include "lv2identity.h"
#include "lv2uiuri.h"
#include "platform/gui/cframe.h"
#include "platform/lv2/patchuris.h"
#include "platform/lv2/ports.h"
#include "platform/lv2/ui/lv2editorplugin.h"
#include "presets/programrecord.h"

namespace {

// Turns the plug-in object's calls into the host's write and touch functions. The forge, frame and
// buffer are shared by all messages, so one message must be sent before the next is started.
class HostPorts : public lv2ui::PortSink {
public:
    HostPorts(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch,
              LV2_URID_Map* map)
        : write(write), controller(controller), touch(touch), mapped(map != nullptr) {
        // Without the map the forge and URIs stay unset, and the message functions return early on
        // the mapped flag.
        if (!map) return;
        lv2_atom_forge_init(&forge, map);
        eventTransfer = map->map(map->handle, LV2_ATOM__eventTransfer);
        uris.map(map);
    }

    void writePort(std::uint32_t port, float value) override {
        // Format 0 is LV2's plain float protocol for control ports; value is a local, so the
        // pointer holds only during the call.
        if (write) write(controller, port, sizeof(float), 0, &value);
    }
    void touchPort(std::uint32_t port, bool grabbed) override {
        if (touch && touch->touch) touch->touch(touch->handle, port, grabbed);
    }
    void writeProgramName(const char* name) override {
        if (!mapped) return;
        // Leaves room for the terminator: with 32 bytes, a longer name is cut to 31 characters.
        std::uint32_t length = 0;
        while (length < kProgramNameSize - 1 && name[length]) ++length;
        // The order is fixed: startMessage opens the object and writes the property, the value's
        // key and string follow as a pair, and sendMessage closes it.
        startMessage(uris.patchSet);
        lv2_atom_forge_key(&forge, uris.patchValue);
        lv2_atom_forge_string(&forge, name, length);
        sendMessage();
    }
    // Asks the plug-in to tell its program name.
    void askProgramName() {
        // The answer does not come back from this call; it arrives later or meanwhile as a
        // patch:Set through portEvent.
        if (!mapped) return;
        startMessage(uris.patchGet);
        sendMessage();
    }

    // Without a map eventTransfer is 0, which is also the float format, so mapped has to be tested
    // too.
    bool isMessage(std::uint32_t format) const { return mapped && format == eventTransfer; }
    // The name a patch:Set of the plug-in's gives, into name (32 bytes);
    // false for any other message.
    bool nameIn(const void* buffer, std::uint32_t size, char* name) const {
        const auto* atom = static_cast<const LV2_Atom*>(buffer);
        // The header must fit before atom->size is read. Subtracting then cannot wrap: with an
        // 8-byte header and 20 bytes in all, a body of 12 passes and one of 13 is refused.
        if (!buffer || size < sizeof(LV2_Atom) || size - sizeof(LV2_Atom) < atom->size ||
            !lv2_atom_forge_is_object_type(&forge, atom->type))
            return false;
        const auto* message = static_cast<const LV2_Atom_Object*>(buffer);
        if (message->body.otype != uris.patchSet) return false;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // The key and pointer pairs end with 0. A key the message lacks leaves its pointer null.
        lv2_atom_object_get(message, uris.patchProperty, &property, uris.patchValue, &value, 0);
        if (!uris.isProgramName(property, forge) || !value || value->type != forge.String)
            return false;
        const char* text = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
        std::uint32_t n = 0;
        // The value's own size bounds the copy as well, so text without a terminator is not read
        // past its end.
        while (n < value->size && n < kProgramNameSize - 1 && text[n]) {
            name[n] = text[n];
            ++n;
        }
        name[n] = 0;
        return true;
    }

private:
    void startMessage(LV2_URID kind) {
        // Starts again at the front of the buffer, overwriting the previous message.
        lv2_atom_forge_set_buffer(&forge, buffer, sizeof(buffer));
        lv2_atom_forge_object(&forge, &frame, 0, kind);
        lv2_atom_forge_key(&forge, uris.patchProperty);
        lv2_atom_forge_urid(&forge, uris.programName);
    }
    void sendMessage() {
        // Closes the object startMessage opened. The forge has kept the size in the header up to
        // date, so the total is header plus body and not the whole buffer.
        lv2_atom_forge_pop(&forge, &frame);
        const auto* atom = reinterpret_cast<const LV2_Atom*>(buffer);
        if (write)
            write(controller, lv2ports::kMessagesIn, lv2_atom_total_size(atom), eventTransfer,
                  atom);
    }

    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
    bool mapped;
    LV2_Atom_Forge forge{};
    LV2_Atom_Forge_Frame frame{};
    // A patch:Set of a whole name takes under 100 bytes.
    alignas(8) std::uint8_t buffer[256] = {};
    LV2_URID eventTransfer = 0;
    lv2patch::Uris uris;
};

// Members are built in the order declared and destroyed in reverse: the plug-in object holds a
// reference to ports, and the editor is built on the plug-in object.
struct EditorUi {
    EditorUi(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch,
             LV2_URID_Map* map)
        : ports(write, controller, touch, map), plugin(ports), editor(plugin) {}
    ~EditorUi() {
        // Detached first, so that calls reaching the plug-in object while the editor closes are
        // not passed back to it.
        plugin.setEditor(nullptr);
        editor.close();
    }
    HostPorts ports;
    lv2ui::CLv2EditorPlugin plugin;
    CVarekEditor editor;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
    // The parent window is required. Touch, resize and the URID map may be missing, and what
    // depends on them is then skipped.
    void* const parent = lv2_features_data(features, LV2_UI__parent);
    if (!parent || !widget) return nullptr;
    const auto* touch = static_cast<const LV2UI_Touch*>(lv2_features_data(features, LV2_UI__touch));
    const auto* resize =
        static_cast<const LV2UI_Resize*>(lv2_features_data(features, LV2_UI__resize));
    auto* map = static_cast<LV2_URID_Map*>(lv2_features_data(features, LV2_URID__map));

    EditorUi* ui = new (std::nothrow) EditorUi(write, controller, touch, map);
    if (!ui) return nullptr;
    // Stops at the first failure; deleting runs the destructor, which closes the editor even if it
    // opened only partly. The host takes null as a failed start.
    if (!ui->plugin.isValid() || !ui->editor.open(parent) || !ui->editor.getFrame()) {
        delete ui;
        return nullptr;
    }
    ui->plugin.setEditor(&ui->editor);
    *widget = ui->editor.getFrame()->getSystemWindow();
    if (resize && resize->ui_resize) resize->ui_resize(resize->handle, kEditorWidth, kEditorHeight);
    // Asked after setEditor, so that a host answering at once finds an editor to show the name.
    ui->ports.askProgramName();
    return ui;
}

void cleanup(LV2UI_Handle handle) {
    delete static_cast<EditorUi*>(handle);
}

void portEvent(LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format,
               const void* buffer) {
    EditorUi* ui = static_cast<EditorUi*>(handle);
    // Returns even when no name is found, so that a message is not taken for a float below.
    if (port == lv2ports::kMessagesOut && ui->ports.isMessage(format)) {
        char name[kProgramNameSize];
        if (ui->ports.nameIn(buffer, size, name)) ui->plugin.programNameEvent(name);
        return;
    }
    // Control ports: a float in the default format.
    if (format != 0 || size != sizeof(float) || !buffer) return;
    float value;
    // Copied bytewise because the host's pointer has no promised alignment or type.
    std::memcpy(&value, buffer, sizeof(value));
    ui->plugin.portEvent(port, value);
}

int idle(LV2UI_Handle handle) {
    static_cast<EditorUi*>(handle)->editor.idle();
    // Zero asks the host to go on calling; any other value would tell it the UI has closed.
    return 0;
}

const LV2UI_Idle_Interface kIdleInterface = {idle};

const void* extensionData(const char* uri) {
    if (uri && std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdleInterface;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {QZ_LV2_UI_URI, instantiate, cleanup, portEvent,
                                      extensionData};

}  // namespace

// The host counts up from 0 until it gets null, so a second UI would need index 1.
extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
