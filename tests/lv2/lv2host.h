// A small LV2 host for tests: loads the bundle's binary by its descriptor,
// connects every port to buffers of its own and runs blocks, with a URI map
// for the state extension.
#pragma once

#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/lv2/ports.h"

// URIs to numbers, as a host's map feature gives them.
class UriMap {
public:
    UriMap();
    LV2_URID map(const char* uri);
    const LV2_Feature* feature() const { return &feature_; }

private:
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri);
    std::vector<std::string> uris_;
    LV2_URID_Map map_;
    LV2_Feature feature_;
};

class Lv2Plugin {
public:
    // Loads the binary; false with the reason on stderr.
    bool load();
    ~Lv2Plugin();
    const LV2_Descriptor* descriptor() const { return descriptor_; }
    // Another index of the binary's entry point, and any symbol it exports.
    const LV2_Descriptor* descriptor(std::uint32_t index) const;
    void* symbol(const char* name) const;

private:
    void* module_ = nullptr;
    const LV2_Descriptor* descriptor_ = nullptr;
};

class Lv2Instance {
public:
    // Instantiated at rate, with the URI map unless withoutMap; activated.
    Lv2Instance(const Lv2Plugin& plugin, double rate, bool withoutMap = false);
    ~Lv2Instance();
    bool valid() const { return handle_ != nullptr; }

    // The control input of a port symbol ("threshold").
    float& control(const char* symbol);
    float meter(int i) const { return meters[i]; }
    float latency = -1.0f;
    float meters[3] = {-1.0f, -1.0f, -1.0f};
    float controls[lv2ports::kControlCount];

    // The factory defaults into every control port.
    void setDefaults();
    // Runs whole buffers in blocks of the given lengths (repeated), in place
    // when inPlace; the outputs replace the buffers.
    void process(std::vector<float>& left, std::vector<float>& right,
                 const std::vector<std::uint32_t>& blocks, bool inPlace = false);
    // One run of n frames on the given buffers.
    void run(float* inLeft, float* inRight, float* outLeft, float* outRight, std::uint32_t n);

    // Patch messages for the next run (the name's patch:Get, or everything's
    // when ofName is false; a patch:Set of a property), and the names the
    // last run's output sequence set. notifyCapacity is the room given for it.
    void sendGet(bool ofName);
    void sendSet(const std::string& value, const char* type, const char* property);
    std::vector<std::string> namesSent();
    // Whether the last output was a well-formed sequence.
    bool sequenceOut();
    std::uint32_t notifyCapacity = 4096;

    const LV2_State_Interface* state() const;
    LV2_Handle handle() const { return handle_; }
    UriMap uris;

    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

private:
    struct Message {
        bool set;
        bool withProperty;
        std::string value, type, property;
    };
    const LV2_Descriptor* descriptor_;
    LV2_Handle handle_ = nullptr;
    std::vector<Message> queued_;
    std::vector<std::uint64_t> messagesIn_ = std::vector<std::uint64_t>(1024);
    std::vector<std::uint64_t> messagesOut_ = std::vector<std::uint64_t>(1024);
    LV2_Atom_Forge forge_;
};

// What a host keeps of a saved state: each value by key, with its type.
class StateStore {
public:
    explicit StateStore(UriMap& uris) : uris(uris) {}
    static LV2_State_Status store(LV2_State_Handle handle, std::uint32_t key, const void* value,
                                  std::size_t size, std::uint32_t type, std::uint32_t flags);
    static const void* retrieve(LV2_State_Handle handle, std::uint32_t key, std::size_t* size,
                                std::uint32_t* type, std::uint32_t* flags);
    std::map<std::uint32_t, std::pair<std::string, std::uint32_t>> values;
    std::uint32_t flags = 0;
    UriMap& uris;
};

// The program name an instance saves ("(none)" when it saves none).
std::string savedName(Lv2Instance& lv2);
// Restores a state holding only the name's bytes with the type (none for null).
LV2_State_Status restore(Lv2Instance& lv2, const std::string& bytes, const char* type);
