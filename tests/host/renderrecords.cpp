/*
 * Drives the plug-in through a table of settings at six sample rates and turns what comes back
 * into named lists of 32-bit words. renderAllRecords loads a fresh instance for each setting and
 * rate, and renderSession feeds it generated input and collects output and meters; a last instance
 * is asked for parameter texts and values. encodeRecords flattens the list to bytes and
 * decodeRecords reads it back, so the two must change together.
 */
#include "host/renderrecords.h"

#include <cstdio>
#include <cstring>

namespace {

struct Session {
    const char* setting;
    float values[9];  // -1 leaves a parameter at its factory value
};

const Session kSessions[] = {
    {"factory", {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
    {"heavy-bpf", {-1, 0, 0.7f, 1.0f, 0.37f, 0, -1, 1, 1}},
    {"hpf-master", {-1, 0, 0.45f, 0.62f, 0.81f, 0, 0.83f, 0, 0.5f}},
    {"listen-top", {-1, 0, 0.9f, 0.25f, 1.0f, 1, 0.2f, 1, 0}},
};
const float kRates[] = {22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f};
const int kBlocks[] = {37, 512, 8192};

// Copies the bits, so a comparison also sees what == hides, such as 0.0 against -0.0.
std::uint32_t bitsOf(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

// Speech-like input: a voiced tone from a recursive oscillator, hiss bursts
// from xorshift noise through a fixed resonator, a loud stretch and a
// silent one (so the guards' paths run too).
void makeInput(std::size_t n, std::vector<float>& left, std::vector<float>& right) {
    left.resize(n);
    right.resize(n);
    // Xorshift needs a non-zero start, since zero only yields zero. In the same way y2 = 0.01 sets
    // the oscillator going; its amplitude is 0.01 / sin(w), about 0.26, where 2 cos(w) = 1.9985.
    std::uint32_t state = 0x9E3779B9u;
    double y1 = 0.0, y2 = 0.01, r1 = 0.0, r2 = 0.0, s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double voice = 1.9985 * y1 - y2;  // about 170 Hz at 44.1 kHz
        y2 = y1;
        y1 = voice;
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The upper 24 bits, 0 to 16777215, become -1 to just under 1. The scale is a power of
        // two, so nothing is rounded here.
        const double noise = (static_cast<double>(state >> 8) - 8388608.0) * (1.0 / 8388608.0);
        const double hiss = noise + 0.9 * r1 - 0.81 * r2;  // peak near a sixth of the rate
        r2 = r1;
        r1 = hiss;
        // The right channel gets the same noise through another resonator, with its peak near a
        // third of the rate, so swapped channels would show.
        const double other = noise * 0.5 - 0.7 * s1 - 0.49 * s2;
        s2 = s1;
        s1 = other;
        // Eight stretches of 3000 samples make a cycle of 24000. A session at 22050 Hz has 11025
        // frames and ends in stretch 3, so the silent and the loud stretch are reached only at the
        // higher rates.
        const std::size_t phase = (i / 3000) % 8;
        const double burst = phase == 2 || phase == 5 ? 0.08 : 0.0;
        double gain = phase == 7 ? 3.0 : 1.0;
        if (phase == 4) gain = 0.0;
        left[i] = static_cast<float>(gain * (0.5 * voice + burst * hiss));
        right[i] = static_cast<float>(gain * (0.4 * voice + burst * other));
    }
}

void addFloats(std::vector<RenderRecord>& out, const std::string& name,
               const std::vector<float>& values) {
    RenderRecord r{name, {}};
    r.bits.reserve(values.size());
    for (float v : values) r.bits.push_back(bitsOf(v));
    out.push_back(std::move(r));
}

void addText(std::vector<RenderRecord>& out, const std::string& name, const std::string& text) {
    RenderRecord r{name, {}};
    // Going through unsigned char keeps bytes above 127 from being sign-extended into the 32-bit
    // word.
    for (unsigned char c : text) r.bits.push_back(c);
    out.push_back(std::move(r));
}

void renderSession(TestHost& host, const Session& session, float rate, int block,
                   std::vector<RenderRecord>& out) {
    char label[96];
    std::snprintf(label, sizeof(label), "%s@%.0f/%d", session.setting, rate, block);
    const std::string name = label;
    host.start(rate, block);
    for (int p = 0; p < 9; ++p)
        if (session.values[p] >= 0) host.setParameter(p, session.values[p]);

    // Half a second of sound: at 22050 Hz that is 11025 frames, handed over as 4096, 4096 and
    // 2833, with three meter values read after each.
    const std::size_t frames = static_cast<std::size_t>(rate) / 2;
    std::vector<float> left, right;
    makeInput(frames, left, right);
    std::vector<float> outLeft(frames), outRight(frames), meters;
    // A host's automation: threshold and frequency move every 4096 frames.
    for (std::size_t pos = 0; pos < frames; pos += 4096) {
        const std::size_t n = frames - pos < 4096 ? frames - pos : 4096;
        std::vector<float> inL(left.begin() + pos, left.begin() + pos + n);
        std::vector<float> inR(right.begin() + pos, right.begin() + pos + n);
        std::vector<float> oL, oR;
        host.process(inL, inR, oL, oR, block);
        std::copy(oL.begin(), oL.end(), outLeft.begin() + pos);
        std::copy(oR.begin(), oR.end(), outRight.begin() + pos);
        for (int m = 15; m <= 17; ++m) meters.push_back(host.getParameter(m));
        // Set after the chunk has been processed, so the first chunk plays the session's own
        // values. step runs 0, 1/7 up to 6/7 and starts again, with the frequency falling as the
        // threshold value rises.
        const float step = static_cast<float>(pos / 4096 % 7) * (1.0f / 7.0f);
        host.setParameter(2, step);
        host.setParameter(4, 1.0f - step);
    }
    addFloats(out, name + " left", outLeft);
    addFloats(out, name + " right", outRight);
    addFloats(out, name + " meters", meters);
    host.dispatch(effMainsChanged, 0, 0);
}

}  // namespace

std::vector<RenderRecord> renderAllRecords(TestHost& host) {
    std::vector<RenderRecord> out;
    int session = 0;
    for (const Session& s : kSessions) {
        for (float rate : kRates) {
            // A new instance each time keeps filter and meter state from carrying over between
            // sessions. If a load fails, the records made so far are dropped and the empty list
            // tells the caller.
            host.unload();
            if (!host.load()) return {};
            // Six rates and three block sizes tie each rate to one block size in all sessions:
            // 22050 and 88200 get 37, 44100 and 96000 get 512, 48000 and 192000 get 8192. Changing
            // the number of rates changes this pairing, and with it the record names.
            renderSession(host, s, rate, kBlocks[session++ % 3], out);
        }
    }
    // Every parameter's display text and read-back over the whole range.
    host.unload();
    if (!host.load()) return {};
    for (int p = 0; p < 9; ++p) {
        std::string texts;
        std::vector<float> readBack;
        for (int k = 0; k <= 1000; ++k) {
            host.setParameter(p, static_cast<float>(k) * 0.001f);
            // The separator keeps neighbouring texts apart, so a character moving from one text to
            // the next still changes the record.
            texts += host.text(effGetParamDisplay, p) + '|';
            readBack.push_back(host.getParameter(p));
        }
        addText(out, "display " + std::to_string(p), texts);
        addFloats(out, "value " + std::to_string(p), readBack);
    }
    host.unload();
    return out;
}

std::vector<unsigned char> encodeRecords(const std::vector<RenderRecord>& records) {
    std::vector<unsigned char> image;
    auto put32 = [&](std::uint32_t v) {
        // Low byte first by shifting, so the image does not depend on the machine's byte order.
        for (int b = 0; b < 4; ++b) image.push_back(static_cast<unsigned char>(v >> (8 * b)));
    };
    put32(static_cast<std::uint32_t>(records.size()));
    for (const RenderRecord& r : records) {
        put32(static_cast<std::uint32_t>(r.name.size()));
        image.insert(image.end(), r.name.begin(), r.name.end());
        put32(static_cast<std::uint32_t>(r.bits.size()));
        for (std::uint32_t v : r.bits) put32(v);
    }
    return image;
}

bool decodeRecords(const std::vector<unsigned char>& image, std::vector<RenderRecord>& records) {
    std::size_t pos = 0;
    auto get32 = [&](std::uint32_t& v) {
        // pos never passes the image's size, so this subtraction cannot wrap around.
        if (image.size() - pos < 4) return false;
        v = 0;
        for (int b = 0; b < 4; ++b) v |= static_cast<std::uint32_t>(image[pos++]) << (8 * b);
        return true;
    };
    std::uint32_t count = 0;
    if (!get32(count)) return false;
    records.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        RenderRecord r;
        std::uint32_t length = 0;
        if (!get32(length) || image.size() - pos < length) return false;
        r.name.assign(reinterpret_cast<const char*>(image.data() + pos), length);
        pos += length;
        // Dividing the bytes left, rather than multiplying length by 4, avoids overflow where
        // size_t has 32 bits. After this check the reads below cannot run out.
        if (!get32(length) || (image.size() - pos) / 4 < length) return false;
        r.bits.resize(length);
        for (std::uint32_t& v : r.bits) get32(v);
        records.push_back(std::move(r));
    }
    // Bytes left over after the last record make the image invalid. On a false return, records may
    // hold the part decoded so far.
    return pos == image.size();
}
