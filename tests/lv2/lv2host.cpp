/*
 * Drives an LV2 plug-in binary as a host would, with its ports wired to memory a test can read and
 * write. Lv2Plugin opens the binary and lends its descriptor to Lv2Instance, whose constructor
 * instantiates, connects and activates; the plugin object must therefore outlive its instances. A
 * run() turns the queued patch messages into an input sequence and leaves the answer in
 * messagesOut_ until the next run. The instance's UriMap also serves the forge and StateStore, so
 * a URI has one number on both sides.
 */
#include "lv2/lv2host.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lv2identity.h"

// map_ points at this object and feature_ at map_, so a copied or moved UriMap would still hand
// out the address of the old one.
UriMap::UriMap() : map_{this, mapUri}, feature_{LV2_URID__map, &map_} {}

LV2_URID UriMap::map(const char* uri) {
    // Numbers are the position plus one, because 0 means "no URID" in LV2: the first URI gets 1,
    // the second 2, and asking for the first again gives 1. A known URI is only read here; an
    // unknown one grows uris_.
    for (std::size_t i = 0; i < uris_.size(); ++i)
        if (uris_[i] == uri) return LV2_URID(i + 1);
    uris_.push_back(uri);
    return LV2_URID(uris_.size());
}

// LV2 takes a plain C function pointer, so this static step gets the object back from the handle
// set in the constructor.
LV2_URID UriMap::mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    return static_cast<UriMap*>(handle)->map(uri);
}

bool Lv2Plugin::load() {
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a run; RTLD_LOCAL
    // keeps the module's symbols from resolving those of libraries loaded later.
    module_ = dlopen(QZ_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
    if (!module_) {
        std::fprintf(stderr, "%s\n", dlerror());
        return false;
    }
    using Entry = const LV2_Descriptor* (*)(std::uint32_t);
    auto entry = reinterpret_cast<Entry>(dlsym(module_, "lv2_descriptor"));
    descriptor_ = entry ? entry(0) : nullptr;
    return descriptor_ != nullptr;
}

const LV2_Descriptor* Lv2Plugin::descriptor(std::uint32_t index) const {
    using Entry = const LV2_Descriptor* (*)(std::uint32_t);
    auto entry = reinterpret_cast<Entry>(symbol("lv2_descriptor"));
    return entry ? entry(index) : nullptr;
}

void* Lv2Plugin::symbol(const char* name) const {
    return module_ ? dlsym(module_, name) : nullptr;
}

Lv2Plugin::~Lv2Plugin() {
    if (module_) dlclose(module_);
}

Lv2Instance::Lv2Instance(const Lv2Plugin& plugin, double rate, bool withoutMap)
    : descriptor_(plugin.descriptor()) {
    // The feature list ends at a null pointer, by LV2 convention. The feature itself lives in
    // uris, which is destroyed only after the destructor has called cleanup.
    const LV2_Feature* features[] = {uris.feature(), nullptr};
    const LV2_Feature* none[] = {nullptr};
    handle_ = descriptor_->instantiate(descriptor_, rate, QZ_LV2_BUNDLE "/",
                                       withoutMap ? none : features);
    // A refused instantiation leaves handle_ null: valid() is false, no port is connected and the
    // destructor does nothing.
    if (!handle_) return;
    setDefaults();
    for (std::uint32_t i = 0; i < lv2ports::kControlCount; ++i)
        descriptor_->connect_port(handle_, lv2ports::kFirstControl + i, &controls[i]);
    // Meter ports are numbered from kMainMeter, so that port lands in meters[0].
    for (const lv2ports::MeterPort& m : lv2ports::kMeters)
        descriptor_->connect_port(handle_, m.port, &meters[m.port - lv2ports::kMainMeter]);
    descriptor_->connect_port(handle_, lv2ports::kLatency, &latency);
    lv2_atom_forge_init(&forge_, static_cast<LV2_URID_Map*>(uris.feature()->data));
    // Known before any run, so a run maps nothing new.
    for (const char* uri : {LV2_PATCH__Get, LV2_PATCH__Set, LV2_PATCH__property, LV2_PATCH__value,
                            LV2_ATOM__String, kLv2ProgramNameUri})
        uris.map(uri);
    // These buffers are never resized, so connecting them once is enough. Their 64-bit elements
    // give the 8-byte alignment atoms need.
    descriptor_->connect_port(handle_, lv2ports::kMessagesIn, messagesIn_.data());
    descriptor_->connect_port(handle_, lv2ports::kMessagesOut, messagesOut_.data());
    if (descriptor_->activate) descriptor_->activate(handle_);
}

Lv2Instance::~Lv2Instance() {
    if (!handle_) return;
    if (descriptor_->deactivate) descriptor_->deactivate(handle_);
    descriptor_->cleanup(handle_);
}

// Returns the memory the port is connected to, so a value written here is seen by the next run
// without reconnecting. An unknown symbol aborts.
float& Lv2Instance::control(const char* symbol) {
    for (std::uint32_t i = 0; i < lv2ports::kControlCount; ++i)
        if (std::strcmp(lv2ports::kControls[i].symbol, symbol) == 0) return controls[i];
    std::fprintf(stderr, "no control port %s\n", symbol);
    std::abort();
}

void Lv2Instance::setDefaults() {
    for (std::uint32_t i = 0; i < lv2ports::kControlCount; ++i)
        controls[i] = static_cast<float>(lv2ports::portDefault(lv2ports::kControls[i]));
}

void Lv2Instance::run(float* inLeft, float* inRight, float* outLeft, float* outRight,
                      std::uint32_t n) {
    float* buffers[4] = {inLeft, inRight, outLeft, outRight};
    // Ports 0 to 3 are the audio ports, in the order of the parameters. They are reconnected for
    // each run because the buffers move along.
    for (std::uint32_t p = 0; p < 4; ++p) descriptor_->connect_port(handle_, p, buffers[p]);
    // The input sequence from what is queued; the output's room.
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(messagesIn_.data()),
                              messagesIn_.size() * sizeof(std::uint64_t));
    LV2_Atom_Forge_Frame sequence, object;
    // Unit 0 means that event times count frames. With nothing queued this still makes a valid,
    // empty sequence.
    lv2_atom_forge_sequence_head(&forge_, &sequence, 0);
    for (const Message& m : queued_) {
        lv2_atom_forge_frame_time(&forge_, 0);
        lv2_atom_forge_object(&forge_, &object, 0,
                              uris.map(m.set ? LV2_PATCH__Set : LV2_PATCH__Get));
        if (m.withProperty) {
            lv2_atom_forge_key(&forge_, uris.map(LV2_PATCH__property));
            lv2_atom_forge_urid(&forge_, uris.map(m.property.c_str()));
        }
        if (m.set) {
            lv2_atom_forge_key(&forge_, uris.map(LV2_PATCH__value));
            // The size is the caller's byte count, with no terminator added. The write pads the
            // body to 8 bytes: an 11-byte name takes 16, while its atom still says 11.
            lv2_atom_forge_atom(&forge_, std::uint32_t(m.value.size()), uris.map(m.type.c_str()));
            lv2_atom_forge_write(&forge_, m.value.data(), std::uint32_t(m.value.size()));
        }
        lv2_atom_forge_pop(&forge_, &object);
    }
    lv2_atom_forge_pop(&forge_, &sequence);
    // A message is delivered once; the next run starts with an empty queue.
    queued_.clear();
    auto* out = reinterpret_cast<LV2_Atom*>(messagesOut_.data());
    // Reset before each run, since the last one overwrote the header. Size tells the plug-in its
    // room, and type 0 matches no mapped URI, so an output left unwritten fails sequenceOut().
    out->type = 0;
    out->size = notifyCapacity;
    descriptor_->run(handle_, n);
}

// The lengths are cycled and the last block is cut to what remains: 33075 frames in {1, 255, 4096,
// 3, 1000} take six rounds of 5355, then 1, 255 and 689. A length of 0 makes an empty run, but at
// least one must be above 0 or the loop never ends. Right must be as long as left.
void Lv2Instance::process(std::vector<float>& left, std::vector<float>& right,
                          const std::vector<std::uint32_t>& blocks, bool inPlace) {
    std::vector<float> outLeft(left.size()), outRight(right.size());
    std::size_t done = 0;
    for (std::size_t b = 0; done < left.size(); ++b) {
        const std::uint32_t n = static_cast<std::uint32_t>(
            std::min<std::size_t>(blocks[b % blocks.size()], left.size() - done));
        if (inPlace)
            run(&left[done], &right[done], &left[done], &right[done], n);
        else
            run(&left[done], &right[done], &outLeft[done], &outRight[done], n);
        done += n;
    }
    if (!inPlace) {
        left.swap(outLeft);
        right.swap(outRight);
    }
}

const LV2_State_Interface* Lv2Instance::state() const {
    return descriptor_->extension_data ? static_cast<const LV2_State_Interface*>(
                                             descriptor_->extension_data(LV2_STATE__interface))
                                       : nullptr;
}

LV2_State_Status StateStore::store(LV2_State_Handle handle, std::uint32_t key, const void* value,
                                   std::size_t size, std::uint32_t type, std::uint32_t flags) {
    auto* self = static_cast<StateStore*>(handle);
    // Copies the bytes, embedded zeros included, because the caller's value need not outlive this
    // call. Storing a key again replaces its value.
    self->values[key] = {std::string(static_cast<const char*>(value), size), type};
    self->flags = flags;
    return LV2_STATE_SUCCESS;
}

const void* StateStore::retrieve(LV2_State_Handle handle, std::uint32_t key, std::size_t* size,
                                 std::uint32_t* type, std::uint32_t* flags) {
    auto* self = static_cast<StateStore*>(handle);
    auto it = self->values.find(key);
    if (it == self->values.end()) return nullptr;
    *size = it->second.first.size();
    *type = it->second.second;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    // Points into the store, so it holds only while the store and this entry stay unchanged.
    return it->second.first.data();
}

std::string savedName(Lv2Instance& lv2) {
    StateStore saved(lv2.uris);
    EXPECT_EQ(lv2.state()->save(lv2.handle(), StateStore::store, &saved, 0, nullptr),
              LV2_STATE_SUCCESS);
    const auto it = saved.values.find(lv2.uris.map(kLv2ProgramNameUri));
    if (it == saved.values.end()) return "(none)";
    EXPECT_EQ(it->second.second, lv2.uris.map(LV2_ATOM__String));
    EXPECT_EQ(saved.flags, std::uint32_t(LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));
    const std::string& s = it->second.first;
    EXPECT_TRUE(!s.empty() && s.back() == 0) << "a string keeps its terminator";
    // Drops the terminator: 11 saved bytes give the 10 characters of "Lead Vocal".
    return s.empty() ? s : s.substr(0, s.size() - 1);
}

LV2_State_Status restore(Lv2Instance& lv2, const std::string& bytes, const char* type) {
    StateStore state(lv2.uris);
    // The bytes go in exactly as given, so a test can leave out the terminator or pair them with a
    // wrong type.
    if (type) state.values[lv2.uris.map(kLv2ProgramNameUri)] = {bytes, lv2.uris.map(type)};
    return lv2.state()->restore(lv2.handle(), StateStore::retrieve, &state, 0, nullptr);
}

void Lv2Instance::sendGet(bool ofName) {
    queued_.push_back({false, ofName, "", "", kLv2ProgramNameUri});
}

void Lv2Instance::sendSet(const std::string& value, const char* type, const char* property) {
    queued_.push_back({true, true, value, type, property});
}

// The size in an atom leaves out its own 8-byte header, hence the addition: with a capacity of
// 4096 the largest size accepted is 4088.
bool Lv2Instance::sequenceOut() {
    const auto* out = reinterpret_cast<const LV2_Atom_Sequence*>(messagesOut_.data());
    return out->atom.type == uris.map(LV2_ATOM__Sequence) &&
           out->atom.size >= sizeof(LV2_Atom_Sequence_Body) &&
           out->atom.size + sizeof(LV2_Atom) <= notifyCapacity;
}

std::vector<std::string> Lv2Instance::namesSent() {
    std::vector<std::string> names;
    if (!sequenceOut()) return names;
    const auto* out = reinterpret_cast<const LV2_Atom_Sequence*>(messagesOut_.data());
    LV2_ATOM_SEQUENCE_FOREACH(out, event) {
        if (event->body.type != uris.map(LV2_ATOM__Object)) continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // A key the object lacks leaves its pointer null, which the next check relies on. The 0
        // ends the argument list.
        lv2_atom_object_get(object, uris.map(LV2_PATCH__property), &property,
                            uris.map(LV2_PATCH__value), &value, 0);
        if (object->body.otype != uris.map(LV2_PATCH__Set) || !property || !value) continue;
        if (property->type != uris.map(LV2_ATOM__URID) ||
            reinterpret_cast<const LV2_Atom_URID*>(property)->body != uris.map(kLv2ProgramNameUri))
            continue;
        EXPECT_EQ(value->type, uris.map(LV2_ATOM__String));
        const char* text = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
        EXPECT_EQ(text[value->size - 1], 0) << "a string ends with its terminator";
        names.push_back(text);
    }
    return names;
}
