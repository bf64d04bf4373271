// run() allocates nothing: every allocation of the process is counted while
// the bundle's binary runs blocks of every kind (0 frames, one, odd, far
// longer than any a host announces, in place) with every control changing.
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "lv2/lv2host.h"
#include "lv2identity.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void count() {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
}

// Allocations between construction and destruction.
class Counted {
public:
    Counted() {
        allocations = 0;
        counting = true;
    }
    ~Counted() { counting = false; }
    long seen() const { return allocations.load(); }
};
}  // namespace

// The C library's allocator behind counters: the binary's operator new and
// every library it calls reach these.
extern "C" void* malloc(std::size_t n) {
    count();
    return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    count();
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t n) {
    count();
    return __libc_realloc(p, n);
}
extern "C" void* memalign(std::size_t alignment, std::size_t n) {
    count();
    return __libc_memalign(alignment, n);
}
extern "C" void* aligned_alloc(std::size_t alignment, std::size_t n) {
    count();
    return __libc_memalign(alignment, n);
}
extern "C" int posix_memalign(void** p, std::size_t alignment, std::size_t n) {
    count();
    *p = __libc_memalign(alignment, n);
    return *p ? 0 : 12;  // ENOMEM
}

namespace {

TEST(Lv2Run, AllocatesNothing) {
    Lv2Plugin plugin;
    ASSERT_TRUE(plugin.load());
    {
        // The counters see what the binary allocates: instantiating does.
        Counted c;
        Lv2Instance probe(plugin, 48000);
        EXPECT_GT(c.seen(), 0);
    }
    Lv2Instance lv2(plugin, 48000);
    ASSERT_TRUE(lv2.valid());
    const std::uint32_t longest = 1 << 17;
    std::vector<float> inLeft(longest), inRight(longest), outLeft(longest), outRight(longest);
    for (std::uint32_t i = 0; i < longest; ++i) {
        inLeft[i] = (i % 97) * 0.01f - 0.4f;
        inRight[i] = (i % 89) * -0.009f + 0.3f;
    }
    const std::uint32_t blocks[] = {0, 1, 7, 64, 65, 4096, 4099, longest};
    long seen = 0;
    int step = 0;
    for (std::uint32_t n : blocks)
        for (bool inPlace : {false, true}) {
            // Every control moves, among them the frequency (a filter
            // redesign), bypass on and off and each meter source.
            ++step;
            lv2.control("threshold") = -5.0f * float(step % 12);
            lv2.control("range") = -3.0f * float(step % 15);
            lv2.control("frequency") = 800.0f + 900.0f * float(step % 16);
            lv2.control("master") = float(step % 9) - 4.0f;
            lv2.control("filter_mode") = float(step % 2);
            lv2.control("meter_mode") = float(step % 3);
            lv2.control("listen") = float(step % 5 == 0);
            lv2.control("bypass") = float(step % 4 == 3);
            // And the program name asked for and set.
            lv2.sendGet(true);
            lv2.sendSet("Take " + std::to_string(step), LV2_ATOM__String, kLv2ProgramNameUri);
            float* out0 = inPlace ? inLeft.data() : outLeft.data();
            float* out1 = inPlace ? inRight.data() : outRight.data();
            Counted c;
            lv2.run(inLeft.data(), inRight.data(), out0, out1, n);
            seen += c.seen();
            EXPECT_EQ(lv2.namesSent().size(), 1u);
        }
    EXPECT_EQ(seen, 0);
}

}  // namespace
