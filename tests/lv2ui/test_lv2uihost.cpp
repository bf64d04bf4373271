// The UI in the bundle as an LV2 host opens it: found through lilv, made by
// suil inside a window of the host's own on the X server, idled as a host's
// timer does and clicked through XTest. What the UI writes reaches the
// host's port write; what the host sends to the meter ports shows.
// GoogleTest and the LV2 atoms before Xlib, whose macros (None, Bool) would
// break their headers.
// clang-format off
#include <gtest/gtest.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <X11/Xlib.h>
// clang-format on
#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <suil/suil.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/skinlayout.h"
#include "gui/x11/x11driver.h"
#include "lv2identity.h"
#include "platform/lv2/ports.h"
#include "platform/lv2/ui/lv2editorplugin.h"
#include "plugin/parameterinfo.h"
#include "presets/presetfile.h"
#include "support/temphome.h"

namespace {

using x11test::Driver;

constexpr CCoord kHostX = 40;
constexpr CCoord kHostY = 30;

// URIs to numbers for the plug-in and the UI alike, as a host's urid:map.
struct UridMap {
    std::vector<std::string> uris;
    LV2_URID_Map map{this, &UridMap::mapUri};
    LV2_Feature feature{LV2_URID__map, &map};
    LV2_URID operator()(const char* uri) { return mapUri(this, uri); }
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
        auto& self = *static_cast<UridMap*>(handle);
        for (std::size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == uri) return static_cast<LV2_URID>(i + 1);
        self.uris.push_back(uri);
        return static_cast<LV2_URID>(self.uris.size());
    }
};

struct HostSide {
    struct Write {
        std::uint32_t port;
        float value;
    };
    std::vector<Write> writes;
    std::vector<std::pair<std::uint32_t, bool>> touches;
    // The plug-in's control port values, when a plug-in runs: the UI's writes land here.
    float* controls = nullptr;
    std::uint32_t controlCount = 0;
    int resizedWidth = 0;
    int resizedHeight = 0;

    // Atoms the UI sent to the message port, for the plug-in's next run.
    std::uint32_t eventTransfer = 0;
    std::vector<std::vector<std::uint8_t>> messages;

    static void write(SuilController c, std::uint32_t port, std::uint32_t size,
                      std::uint32_t protocol, const void* buffer) {
        auto* host = static_cast<HostSide*>(c);
        if (protocol != 0 && protocol == host->eventTransfer && port == lv2ports::kMessagesIn) {
            const auto* bytes = static_cast<const std::uint8_t*>(buffer);
            host->messages.emplace_back(bytes, bytes + size);
            return;
        }
        if (protocol != 0 || size != sizeof(float)) return;
        float v;
        std::memcpy(&v, buffer, sizeof(v));
        auto* self = static_cast<HostSide*>(c);
        self->writes.push_back(Write{port, v});
        if (self->controls && port < self->controlCount) self->controls[port] = v;
    }
    static void touch(SuilController c, std::uint32_t port, bool grabbed) {
        static_cast<HostSide*>(c)->touches.emplace_back(port, grabbed);
    }
    static int resize(LV2UI_Feature_Handle h, int width, int height) {
        auto* self = static_cast<HostSide*>(h);
        self->resizedWidth = width;
        self->resizedHeight = height;
        return 0;
    }
    std::vector<float> writesTo(std::uint32_t port) const {
        std::vector<float> v;
        for (const Write& w : writes)
            if (w.port == port) v.push_back(w.value);
        return v;
    }
};

// The few calls of GTK a host window needs, from the run-time library, as
// jalv.gtk3 (GTK 3) and Ardour (GTK 2) make one: suil then wraps the X11 UI
// for it. Loaded by the test that uses it: one process cannot hold both.
constexpr const char* kGtk3 = "libgtk-3.so.0";
constexpr const char* kGtk2 = "libgtk-x11-2.0.so.0";

struct Gtk {
    bool load(const char* name) {
        library = dlopen(name, RTLD_NOW | RTLD_GLOBAL);
        if (!library) return false;
        init = reinterpret_cast<int (*)(int*, char***)>(dlsym(library, "gtk_init_check"));
        windowNew = reinterpret_cast<void* (*)(int)>(dlsym(library, "gtk_window_new"));
        add = reinterpret_cast<void (*)(void*, void*)>(dlsym(library, "gtk_container_add"));
        move = reinterpret_cast<void (*)(void*, int, int)>(dlsym(library, "gtk_window_move"));
        showAll = reinterpret_cast<void (*)(void*)>(dlsym(library, "gtk_widget_show_all"));
        destroy = reinterpret_cast<void (*)(void*)>(dlsym(library, "gtk_widget_destroy"));
        iterate = reinterpret_cast<int (*)(int)>(dlsym(library, "gtk_main_iteration_do"));
        pending = reinterpret_cast<int (*)()>(dlsym(library, "gtk_events_pending"));
        return init && windowNew && add && move && showAll && destroy && iterate && pending;
    }
    // Everything GTK has to do now, its timers (suil's idle of the UI) included.
    void pump() const {
        while (pending()) iterate(0);
    }
    void* library = nullptr;
    int (*init)(int*, char***) = nullptr;
    void* (*windowNew)(int) = nullptr;
    void (*add)(void*, void*) = nullptr;
    void (*move)(void*, int, int) = nullptr;
    void (*showAll)(void*) = nullptr;
    void (*destroy)(void*) = nullptr;
    int (*iterate)(int) = nullptr;
    int (*pending)() = nullptr;
};

class Lv2UiHost : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY") || !driver.ok()) GTEST_SKIP() << "no X display";
        world = lilv_world_new();
        std::string bundle = "file://" + std::string(QZ_LV2_BUNDLE) + "/";
        LilvNode* bundleUri = lilv_new_uri(world, bundle.c_str());
        lilv_world_load_bundle(world, bundleUri);
        lilv_node_free(bundleUri);
        LilvNode* pluginUri = lilv_new_uri(world, QZ_LV2_PLUGIN_URI);
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), pluginUri);
        lilv_node_free(pluginUri);
    }
    void TearDown() override {
        if (gtkWindow) gtk.destroy(gtkWindow);
        if (instance) suil_instance_free(instance);
        if (host) suil_host_free(host);
        if (hostWindow) driver.destroyWindow(hostWindow);
        if (world) lilv_world_free(world);
    }

    // The bundle's X11 UI as suil embeds it in a window of ours: an X11
    // window, or a GTK one (of gtkHostType) through suil's wrapper.
    bool openUi(const char* gtkHostType = nullptr) {
        const bool inGtk = gtkHostType != nullptr;
        if (!plugin) return false;
        LilvUIs* uis = lilv_plugin_get_uis(plugin);
        LilvNode* x11 = lilv_new_uri(world, LV2_UI__X11UI);
        const LilvNode* uiType = nullptr;
        const LilvUI* found = nullptr;
        LILV_FOREACH(uis, i, uis) {
            const LilvUI* ui = lilv_uis_get(uis, i);
            if (lilv_ui_is_supported(ui, suil_ui_supported, x11, &uiType)) found = ui;
        }
        bool made = false;
        if (found) {
            if (inGtk)
                gtkWindow = gtk.windowNew(0);
            else
                hostWindow = driver.createHostWindow(kHostX, kHostY, kEditorWidth, kEditorHeight);
            host = suil_host_new(&HostSide::write, nullptr, nullptr, nullptr);
            suil_host_set_touch_func(host, &HostSide::touch);
            LV2UI_Resize resize{&side, &HostSide::resize};
            const LV2_Feature parentFeature{
                LV2_UI__parent, reinterpret_cast<void*>(static_cast<std::uintptr_t>(hostWindow))};
            const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
            const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
            // suil gives a wrapped UI its parent and size itself.
            const LV2_Feature* x11Features[] = {&parentFeature, &resizeFeature, &idleFeature,
                                                &urids.feature, nullptr};
            const LV2_Feature* gtkFeatures[] = {&idleFeature, &urids.feature, nullptr};
            char* bundlePath =
                lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(found)), nullptr);
            char* binaryPath =
                lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(found)), nullptr);
            instance = suil_instance_new(host, &side, inGtk ? gtkHostType : LV2_UI__X11UI,
                                         lilv_node_as_uri(lilv_plugin_get_uri(plugin)),
                                         lilv_node_as_uri(lilv_ui_get_uri(found)),
                                         lilv_node_as_uri(uiType), bundlePath, binaryPath,
                                         inGtk ? gtkFeatures : x11Features);
            lilv_free(bundlePath);
            lilv_free(binaryPath);
            if (instance)
                idleInterface = static_cast<const LV2UI_Idle_Interface*>(
                    suil_instance_extension_data(instance, LV2_UI__idleInterface));
            made = instance && idleInterface;
            if (instance && inGtk) {
                gtk.add(gtkWindow, suil_instance_get_widget(instance));
                gtk.move(gtkWindow, kHostX, kHostY);
                gtk.showAll(gtkWindow);
            }
        }
        lilv_node_free(x11);
        lilv_uis_free(uis);
        return made;
    }
    void opensInAGtkHostWindow(const char* library, const char* otherLibrary, const char* hostType);
    void idle(int times = 1) {
        for (int i = 0; i < times; ++i) {
            idleInterface->idle(suil_instance_get_handle(instance));
            driver.settle(5);
        }
    }
    void portEvent(std::uint32_t port, float value) {
        suil_instance_port_event(instance, port, sizeof(float), 0, &value);
    }
    // Of r in the host's window, or, with no window of ours (GTK's), in the
    // editor's place on the screen.
    std::uint64_t checksumOf(CRect r) {
        Window window = hostWindow;
        CCoord width = kEditorWidth, height = kEditorHeight;
        if (!window) {
            window = DefaultRootWindow(driver.connection());
            r.offset(kHostX, kHostY);
            width += kHostX;
            height += kHostY;
        }
        const qzgui::PixelBuffer pixels = driver.grab(window, width, height);
        std::uint64_t h = 1469598103934665603ull;
        for (CCoord y = r.top; y < r.bottom; ++y)
            for (CCoord x = r.left; x < r.right; ++x) h = (h ^ pixels.at(x, y)) * 1099511628211ull;
        return h;
    }

    Driver driver;
    UridMap urids;
    Gtk gtk;
    void* gtkWindow = nullptr;
    HostSide side;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    Window hostWindow = 0;
    SuilHost* host = nullptr;
    SuilInstance* instance = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
};

// The UI's idea of each port is the plug-in's Turtle: parameter ports by
// name, the meter read-outs as the control outputs after them.
TEST_F(Lv2UiHost, PortsAreTheOnesThePluginDescribes) {
    ASSERT_NE(plugin, nullptr) << "no plug-in " << QZ_LV2_PLUGIN_URI << " in " << QZ_LV2_BUNDLE;
    LilvNode* control = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* output = lilv_new_uri(world, LV2_CORE__OutputPort);
    for (std::int32_t i = kParamBypass; i <= kParamMeterMode; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, lv2ui::parameterPort(i));
        ASSERT_NE(port, nullptr) << i;
        LilvNode* name = lilv_port_get_name(plugin, port);
        EXPECT_STREQ(lilv_node_as_string(name), parameterInfo(i).name);
        lilv_node_free(name);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, control));
        EXPECT_FALSE(lilv_port_is_a(plugin, port, output));
    }
    for (std::int32_t m : {kMeterMain, kMeterLedA, kMeterLedB}) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, lv2ui::meterPort(m));
        ASSERT_NE(port, nullptr) << m;
        EXPECT_TRUE(lilv_port_is_a(plugin, port, control)) << m;
        EXPECT_TRUE(lilv_port_is_a(plugin, port, output)) << m;
    }
    lilv_node_free(control);
    lilv_node_free(output);
}

// The UI's module exports its descriptor and nothing else.
TEST_F(Lv2UiHost, UiModuleExportsOnlyItsDescriptor) {
    ASSERT_NE(plugin, nullptr);
    LilvUIs* uis = lilv_plugin_get_uis(plugin);
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    char* binary = lilv_file_uri_parse(
        lilv_node_as_uri(lilv_ui_get_binary_uri(lilv_uis_get(uis, lilv_uis_begin(uis)))), nullptr);
    const std::string command = std::string("nm -D --defined-only '") + binary + "'";
    lilv_free(binary);
    lilv_uis_free(uis);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe)) {
        char address[64] = "", type[8] = "", name[256] = "";
        // Version nodes of the map file are not functions or data.
        if (std::sscanf(line, "%63s %7s %255s", address, type, name) == 3 && type[0] != 'A')
            symbols.push_back(name);
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(symbols, (std::vector<std::string>{"lv2ui_descriptor"}));
}

// The UI opens as a child of the host's window at its fixed size, a click
// on Bypass writes its port in a gesture, and the meters follow their ports.
TEST_F(Lv2UiHost, OpensInTheHostsWindowWritesBypassAndShowsTheMeters) {
    ASSERT_TRUE(openUi()) << "the bundle's X11 UI could not be made";
    const Window widget =
        static_cast<Window>(reinterpret_cast<std::uintptr_t>(suil_instance_get_widget(instance)));
    const std::vector<Window> children = driver.children(hostWindow);
    EXPECT_NE(std::find(children.begin(), children.end(), widget), children.end());
    EXPECT_EQ(side.resizedWidth, kEditorWidth);
    EXPECT_EQ(side.resizedHeight, kEditorHeight);
    idle(10);

    const std::uint32_t bypass = lv2ui::parameterPort(kParamBypass);
    const auto& lamp = skinlayout::view(skinlayout::kBypassView).rect;
    x11test::runWhileIdling([&] { idle(); }, driver,
                            [&] {
                                driver.click(kHostX + (lamp.left + lamp.right) / 2,
                                             kHostY + (lamp.top + lamp.bottom) / 2);
                                driver.settle(100);
                            });
    EXPECT_EQ(side.writesTo(bypass), (std::vector<float>{1.0f}));
    ASSERT_EQ(side.touches.size(), 2u);
    EXPECT_EQ(side.touches[0], std::make_pair(bypass, true));
    EXPECT_EQ(side.touches[1], std::make_pair(bypass, false));

    auto rectOf = [](skinlayout::ViewIndex v) {
        const auto& b = skinlayout::view(v).rect;
        return CRect(b.left, b.top, b.right, b.bottom);
    };
    const CRect meter = rectOf(skinlayout::kMainMeterView);
    const CRect led = rectOf(skinlayout::kLedLeftView);
    idle(5);
    const std::uint64_t meterAtRest = checksumOf(meter), ledAtRest = checksumOf(led);
    for (std::int32_t m : {kMeterMain, kMeterLedA, kMeterLedB})
        portEvent(lv2ui::meterPort(m), 1.0f);
    idle(5);
    EXPECT_NE(checksumOf(meter), meterAtRest);
    EXPECT_NE(checksumOf(led), ledAtRest);
    for (std::int32_t m : {kMeterMain, kMeterLedA, kMeterLedB})
        portEvent(lv2ui::meterPort(m), 0.0f);
    idle(5);
    EXPECT_EQ(checksumOf(meter), meterAtRest);
    EXPECT_EQ(checksumOf(led), ledAtRest);
}

// A host's whole loop with the plug-in running: the UI's Bypass click
// reaches the plug-in's port (its output becomes its input), and the meters
// show what the plug-in's meter outputs read.
TEST_F(Lv2UiHost, DrivesTheRunningPluginThroughItsPorts) {
    ASSERT_NE(plugin, nullptr);
    LilvInstance* effect = lilv_plugin_instantiate(plugin, 48000.0, nullptr);
    ASSERT_NE(effect, nullptr);
    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> controls(ports, 0.0f), mins(ports), maxs(ports), defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
    for (std::uint32_t p = 0; p < ports; ++p)
        if (!std::isnan(defaults[p])) controls[p] = defaults[p];
    controls[lv2ui::parameterPort(kParamThreshold)] = -60.0f;  // so the sine is turned down
    constexpr std::uint32_t kFrames = 512;
    std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
    for (std::uint32_t i = 0; i < kFrames; ++i)
        inL[i] = inR[i] =
            0.5f * static_cast<float>(std::sin(i * 2.0 * 3.14159265 * 6000.0 / 48000));
    for (std::uint32_t p = 0; p < ports; ++p) {
        void* buffer = &controls[p];
        switch (p) {
            case lv2ports::kInLeft: buffer = inL.data(); break;
            case lv2ports::kInRight: buffer = inR.data(); break;
            case lv2ports::kOutLeft: buffer = outL.data(); break;
            case lv2ports::kOutRight: buffer = outR.data(); break;
            default: break;
        }
        lilv_instance_connect_port(effect, p, buffer);
    }
    lilv_instance_activate(effect);
    side.controls = controls.data();
    side.controlCount = ports;

    ASSERT_TRUE(openUi());
    // As hosts do when a UI opens: every port's value.
    for (std::uint32_t p = 0; p < ports; ++p) portEvent(p, controls[p]);
    auto runBlock = [&] {
        lilv_instance_run(effect, kFrames);
        for (std::int32_t m : {kMeterMain, kMeterLedA, kMeterLedB})
            portEvent(lv2ui::meterPort(m), controls[lv2ui::meterPort(m)]);
    };
    const auto& b = skinlayout::view(skinlayout::kLedLeftView).rect;
    const CRect led(b.left, b.top, b.right, b.bottom);
    idle(5);
    const std::uint64_t ledAtRest = checksumOf(led);
    runBlock();
    idle(5);
    EXPECT_GT(controls[lv2ui::meterPort(kMeterLedA)], 0.1f);
    EXPECT_NE(checksumOf(led), ledAtRest) << "the LED shows the plug-in's level";
    EXPECT_NE(outL, inL) << "active: the output is de-essed";

    const auto& lamp = skinlayout::view(skinlayout::kBypassView).rect;
    x11test::runWhileIdling([&] { idle(); }, driver,
                            [&] {
                                driver.click(kHostX + (lamp.left + lamp.right) / 2,
                                             kHostY + (lamp.top + lamp.bottom) / 2);
                                driver.settle(100);
                            });
    EXPECT_EQ(controls[lv2ui::parameterPort(kParamBypass)], 1.0f);
    runBlock();
    EXPECT_EQ(outL, inL) << "bypassed by the UI's click";
    EXPECT_EQ(outR, inR);

    suil_instance_free(instance);
    instance = nullptr;
    lilv_instance_deactivate(effect);
    lilv_instance_free(effect);
}

// The program name, which no port holds, goes both ways as patch messages:
// the UI shows the name the plug-in has (a session's), and a preset chosen
// in the UI names the plug-in's program.
TEST_F(Lv2UiHost, TheProgramNameTravelsAsPatchMessages) {
    ASSERT_NE(plugin, nullptr);
    qztest::TempHome home;
    std::filesystem::create_directories(home.presetFolder());
    {
        ProgramRecord soft{};
        std::strcpy(soft.name, "Soft");
        for (float& v : soft.values) v = 0.25f;
        unsigned char image[kPresetFileSize];
        encodePresetFile(soft, image);
        std::FILE* f = std::fopen((home.presetFolder() + "soft.prg").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(image, 1, sizeof(image), f);
        std::fclose(f);
    }
    const LV2_Feature* features[] = {&urids.feature, nullptr};
    LilvInstance* effect = lilv_plugin_instantiate(plugin, 48000.0, features);
    ASSERT_NE(effect, nullptr);
    const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> controls(ports, 0.0f), audio(4 * 64, 0.0f);
    std::vector<std::uint64_t> sequenceIn(512), sequenceOut(512);
    for (std::uint32_t p = 0; p < ports; ++p) {
        void* buffer = &controls[p];
        if (p <= lv2ports::kOutRight) buffer = &audio[64 * p];
        if (p == lv2ports::kMessagesIn) buffer = sequenceIn.data();
        if (p == lv2ports::kMessagesOut) buffer = sequenceOut.data();
        lilv_instance_connect_port(effect, p, buffer);
    }
    lilv_instance_activate(effect);
    side.controls = controls.data();
    side.controlCount = lv2ports::kMessagesIn;
    side.eventTransfer = urids(LV2_ATOM__eventTransfer);
    const LV2_URID sequenceType = urids(LV2_ATOM__Sequence);
    const LV2_URID patchSet = urids(LV2_PATCH__Set), patchValue = urids(LV2_PATCH__value);
    const LV2_URID patchProperty = urids(LV2_PATCH__property);
    const LV2_URID programName = urids(kLv2ProgramNameUri);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &urids.map);

    // One run: the messages sent since the last as its input; the names its
    // output sets, each also told to the UI as a host does.
    std::vector<std::string> namesSent;
    auto run = [&] {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*>(sequenceIn.data());
        in->atom.type = sequenceType;
        in->atom.size = sizeof(LV2_Atom_Sequence_Body);
        in->body.unit = 0;
        in->body.pad = 0;
        for (const std::vector<std::uint8_t>& m : side.messages) {
            std::vector<std::uint8_t> event(sizeof(LV2_Atom_Event) + m.size());
            reinterpret_cast<LV2_Atom_Event*>(event.data())->time.frames = 0;
            std::memcpy(event.data() + sizeof(std::int64_t), m.data(), m.size());
            lv2_atom_sequence_append_event(in, sequenceIn.size() * 8 - sizeof(LV2_Atom),
                                           reinterpret_cast<LV2_Atom_Event*>(event.data()));
        }
        side.messages.clear();
        auto* out = reinterpret_cast<LV2_Atom_Sequence*>(sequenceOut.data());
        out->atom.type = forge.Chunk;
        out->atom.size = static_cast<std::uint32_t>(sequenceOut.size() * 8 - sizeof(LV2_Atom));
        lilv_instance_run(effect, 64);
        LV2_ATOM_SEQUENCE_FOREACH(out, event) {
            if (instance)
                suil_instance_port_event(instance, lv2ports::kMessagesOut,
                                         sizeof(LV2_Atom) + event->body.size, side.eventTransfer,
                                         &event->body);
            const auto* message = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            const LV2_Atom* value = nullptr;
            if (message->body.otype != patchSet) continue;
            lv2_atom_object_get(message, patchValue, &value, 0);
            if (value && value->type == forge.String)
                namesSent.emplace_back(static_cast<const char*>(LV2_ATOM_BODY_CONST(value)));
        }
    };

    // A session's name, set by the host before the UI opens.
    alignas(8) std::uint8_t set[256];
    lv2_atom_forge_set_buffer(&forge, set, sizeof(set));
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_object(&forge, &frame, 0, patchSet);
    lv2_atom_forge_key(&forge, patchProperty);
    lv2_atom_forge_urid(&forge, programName);
    lv2_atom_forge_key(&forge, patchValue);
    lv2_atom_forge_string(&forge, "Session Vox", 11);
    lv2_atom_forge_pop(&forge, &frame);
    side.messages.emplace_back(set, set + lv2_atom_total_size(reinterpret_cast<LV2_Atom*>(set)));
    run();
    ASSERT_EQ(namesSent, (std::vector<std::string>{"Session Vox"}));

    ASSERT_TRUE(openUi());
    EXPECT_EQ(side.messages.size(), 1u) << "the UI asks for the name as it opens";
    const auto& box = skinlayout::view(skinlayout::kProgramNameView).rect;
    const CRect nameRect(box.left, box.top, box.right, box.bottom);
    idle(5);
    const std::uint64_t ownName = checksumOf(nameRect);
    run();
    idle(5);
    EXPECT_NE(checksumOf(nameRect), ownName) << "the plug-in's name shows";
    EXPECT_EQ(namesSent.back(), "Session Vox");

    // The right arrow selects the preset: its name reaches the plug-in.
    const auto& arrow = skinlayout::view(skinlayout::kNextView).rect;
    x11test::runWhileIdling([&] { idle(); }, driver,
                            [&] {
                                driver.click(kHostX + (arrow.left + arrow.right) / 2,
                                             kHostY + (arrow.top + arrow.bottom) / 2);
                                driver.settle(100);
                            });
    EXPECT_EQ(controls[lv2ui::parameterPort(kParamRange)], lv2ui::unitsOf(kParamRange, 0.25f));
    run();
    EXPECT_EQ(namesSent.back(), "Soft") << "the plug-in took the name and told it back";

    suil_instance_free(instance);
    instance = nullptr;
    lilv_instance_deactivate(effect);
    lilv_instance_free(effect);
}

// As jalv.gtk3 (GTK 3) and Ardour (GTK 2) show an X11 UI: inside their
// toolkit's window, suil's wrapper giving the UI its parent and calling its
// idle. The editor paints there, and a click on Bypass writes its port and
// lights its lamp.
void Lv2UiHost::opensInAGtkHostWindow(const char* library, const char* otherLibrary,
                                      const char* hostType) {
    // ctest runs each test in a process of its own; a run of the whole
    // binary has the other GTK loaded by now.
    if (dlopen(otherLibrary, RTLD_NOW | RTLD_NOLOAD))
        GTEST_SKIP() << otherLibrary << " is loaded: run this test by itself";
    if (!gtk.load(library)) GTEST_SKIP() << "no " << library;
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus on a test server
    ASSERT_TRUE(gtk.init(nullptr, nullptr));
    suil_init(nullptr, nullptr, SUIL_ARG_NONE);
    ASSERT_TRUE(openUi(hostType)) << "suil could not wrap the UI for " << library;
    for (int i = 0; i < 40; ++i) {
        gtk.pump();
        driver.settle(10);
    }
    const auto& b = skinlayout::view(skinlayout::kBypassView).rect;
    const CRect lamp(b.left, b.top, b.right, b.bottom);
    const std::uint64_t lampOff = checksumOf(lamp);
    EXPECT_NE(lampOff, checksumOf(CRect(lamp).offset(lamp.right - lamp.left, 0)))
        << "the editor painted in the host's window";
    const std::uint32_t bypass = lv2ui::parameterPort(kParamBypass);
    x11test::runWhileIdling([&] { gtk.pump(); }, driver,
                            [&] {
                                driver.click(kHostX + (lamp.left + lamp.right) / 2,
                                             kHostY + (lamp.top + lamp.bottom) / 2);
                                driver.settle(200);
                            });
    EXPECT_EQ(side.writesTo(bypass), (std::vector<float>{1.0f}));
    for (int i = 0; i < 20; ++i) {
        gtk.pump();
        driver.settle(10);
    }
    EXPECT_NE(checksumOf(lamp), lampOff) << "the lamp lit";
}

TEST_F(Lv2UiHost, OpensInAGtk3HostWindowThroughSuil) {
    opensInAGtkHostWindow(kGtk3, kGtk2, LV2_UI__Gtk3UI);
}

TEST_F(Lv2UiHost, OpensInAGtk2HostWindowThroughSuil) {
    opensInAGtkHostWindow(kGtk2, kGtk3, LV2_UI__GtkUI);
}

}  // namespace
