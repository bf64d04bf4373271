// The editor as an LV2 UI: an X11 child of the host's window (ui:parent),
// redrawn and pumped from the host's idle calls (ui:idleInterface), at the
// editor's fixed size (ui:resize). It reaches the plug-in through port
// writes and port notifications only, through CLv2EditorPlugin.
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "editor/skinlayout.h"
#include "editor/varekeditor.h"
#include "lv2uiuri.h"
#include "platform/gui/cframe.h"
#include "platform/lv2/ui/lv2editorplugin.h"

namespace {

class HostPorts : public lv2ui::PortSink {
public:
    HostPorts(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch)
        : write(write), controller(controller), touch(touch) {}

    void writePort(std::uint32_t port, float value) override {
        if (write) write(controller, port, sizeof(float), 0, &value);
    }
    void touchPort(std::uint32_t port, bool grabbed) override {
        if (touch && touch->touch) touch->touch(touch->handle, port, grabbed);
    }

private:
    LV2UI_Write_Function write;
    LV2UI_Controller controller;
    const LV2UI_Touch* touch;
};

struct EditorUi {
    EditorUi(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch)
        : ports(write, controller, touch), plugin(ports), editor(plugin) {}
    ~EditorUi() {
        plugin.setEditor(nullptr);
        editor.close();
    }
    HostPorts ports;
    lv2ui::CLv2EditorPlugin plugin;
    CVarekEditor editor;
};

const void* featureData(const LV2_Feature* const* features, const char* uri) {
    for (const LV2_Feature* const* f = features; f && *f; ++f)
        if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    return nullptr;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller,
                         LV2UI_Widget* widget, const LV2_Feature* const* features) {
    void* const parent = const_cast<void*>(featureData(features, LV2_UI__parent));
    if (!parent || !widget) return nullptr;
    const auto* touch = static_cast<const LV2UI_Touch*>(featureData(features, LV2_UI__touch));
    const auto* resize = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize));

    EditorUi* ui = new (std::nothrow) EditorUi(write, controller, touch);
    if (!ui) return nullptr;
    if (!ui->plugin.isValid() || !ui->editor.open(parent) || !ui->editor.getFrame()) {
        delete ui;
        return nullptr;
    }
    ui->plugin.setEditor(&ui->editor);
    *widget = ui->editor.getFrame()->getSystemWindow();
    if (resize && resize->ui_resize) resize->ui_resize(resize->handle, kEditorWidth, kEditorHeight);
    return ui;
}

void cleanup(LV2UI_Handle handle) {
    delete static_cast<EditorUi*>(handle);
}

void portEvent(LV2UI_Handle handle, std::uint32_t port, std::uint32_t size, std::uint32_t format,
               const void* buffer) {
    // Control ports only: a float in the default format.
    if (format != 0 || size != sizeof(float) || !buffer) return;
    float value;
    std::memcpy(&value, buffer, sizeof(value));
    static_cast<EditorUi*>(handle)->plugin.portEvent(port, value);
}

int idle(LV2UI_Handle handle) {
    static_cast<EditorUi*>(handle)->editor.idle();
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

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
