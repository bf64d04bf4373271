/*
 * Reads and writes audio through libsndfile, from files or pipes, and settles which format an
 * output gets. Two tables of containers and sample kinds drive option parsing, extension matching
 * and the wording of messages. chooseOutputFormat combines the input's format, the --format option
 * and the output's name, and fitOutputSize can then turn a WAV into RF64 when its size calls for
 * it. Where libsndfile needs to seek in a pipe, the reader and writer put small virtual streams
 * between them. Failures come back as false or -1 with a one-clause message in `error`.
 */
#include "tools/render/audiofile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace {
// `name` and the extensions are matched against lower-cased text, so they must be lower case. The
// first extension is the one extensionForFormat hands out, and null entries fill the unused
// places.
struct Container {
    const char* name;
    int major;
    const char* label;
    const char* extensions[3];
};

const Container kContainers[] = {
    {"wav", SF_FORMAT_WAV, "WAV", {"wav", "wave", nullptr}},
    {"aiff", SF_FORMAT_AIFF, "AIFF", {"aiff", "aif", "aifc"}},
    {"flac", SF_FORMAT_FLAC, "FLAC", {"flac", nullptr, nullptr}},
};

struct SampleKind {
    const char* name;
    int subtype;
    const char* label;
};

// Unsigned 8-bit has no entry: subtypeLabel names it itself, and chooseOutputFormat swaps it in
// for WAV.
const SampleKind kSampleKinds[] = {
    {"pcm8", SF_FORMAT_PCM_S8, "8-bit PCM"},    {"pcm16", SF_FORMAT_PCM_16, "16-bit PCM"},
    {"pcm24", SF_FORMAT_PCM_24, "24-bit PCM"},  {"pcm32", SF_FORMAT_PCM_32, "32-bit PCM"},
    {"float", SF_FORMAT_FLOAT, "32-bit float"}, {"double", SF_FORMAT_DOUBLE, "64-bit float"},
};

// A libsndfile format is one integer with separate bit fields for container, sample type and byte
// order; the masks take them apart.
int majorOf(int format) {
    return format & SF_FORMAT_TYPEMASK;
}
int subtypeOf(int format) {
    return format & SF_FORMAT_SUBMASK;
}

// WAV's extended and 64-bit headers are the same kind of file to a user.
int familyOf(int major) {
    return major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ? SF_FORMAT_WAV : major;
}

// Bytes one sample takes in a file of this format.
int sampleBytes(int format) {
    // The default is exact for 32-bit PCM and 32-bit float, the remaining uncompressed kinds.
    switch (subtypeOf(format)) {
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_S8: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 4;
    }
}

// Raw is left out on purpose of this list; AudioReader::open admits it separately, when the caller
// supplied a raw format.
bool supportedMajor(int major) {
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
           major == SF_FORMAT_AIFF || major == SF_FORMAT_FLAC;
}

// RF64 is tested first because familyOf would fold it into WAV. Returns null for a container
// outside the table, so callers need a fallback or a format already checked.
const char* containerLabel(int major) {
    if (major == SF_FORMAT_RF64) return "RF64";
    for (const Container& c : kContainers)
        if (c.major == familyOf(major)) return c.label;
    return nullptr;
}

// Falls back to the hexadecimal code, so a message can name a format that libsndfile has no
// description for.
std::string libraryFormatName(int format, int command) {
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sf_command(nullptr, command, &info, sizeof info) == 0 && info.name) return info.name;
    char text[32];
    std::snprintf(text, sizeof text, "format 0x%x", format);
    return text;
}

std::string subtypeLabel(int subtype) {
    if (subtype == SF_FORMAT_PCM_U8) return "8-bit PCM";
    for (const SampleKind& s : kSampleKinds)
        if (s.subtype == subtype) return s.label;
    return libraryFormatName(subtype, SFC_GET_FORMAT_INFO);
}

std::string lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a non-ASCII byte can be where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// libsndfile's messages end in a full stop; ours are one clause.
std::string libraryMessage(const char* text) {
    std::string m = text ? text : "unknown error";
    while (!m.empty() && (m.back() == '.' || m.back() == '\n' || m.back() == ' ')) m.pop_back();
    return m;
}

// Pieces between colons may come in either order, so "pcm24:flac" equals "flac:pcm24", and an
// extension such as "aif" works as a type. An empty option succeeds with both pointers null,
// meaning no preference. On success the pointers refer to the static tables.
bool parseFormatOption(const std::string& option, const Container*& container,
                       const SampleKind*& sample, std::string& error) {
    container = nullptr;
    sample = nullptr;
    if (option.empty()) return true;
    std::stringstream parts(option);
    std::string part;
    int count = 0;
    while (std::getline(parts, part, ':')) {
        ++count;
        const std::string p = lower(part);
        const Container* c = nullptr;
        const SampleKind* s = nullptr;
        for (const Container& k : kContainers) {
            if (p == k.name) c = &k;
            for (const char* e : k.extensions)
                if (e && p == e) c = &k;
        }
        for (const SampleKind& k : kSampleKinds)
            if (p == k.name) s = &k;
        // Besides unknown words this refuses a second piece of the same kind: "wav:flac" fails at
        // "flac" because a container is already set.
        if ((!c && !s) || (c && container) || (s && sample)) {
            error = "--format '" + option +
                    "': expected a file type (wav, aiff, flac) and/or a sample format "
                    "(pcm8, pcm16, pcm24, pcm32, float, double), such as flac:pcm24";
            return false;
        }
        if (c) container = c;
        if (s) sample = s;
    }
    // getline yields no empty piece after a final colon, so "wav:" would pass as "wav" without the
    // check of the last character.
    if (count == 0 || count > 2 || option.back() == ':') {
        error = "--format '" + option + "': expected such as wav, pcm16 or flac:pcm24";
        return false;
    }
    return true;
}

// The last dot counts only when it follows the last slash: "takes.wav/out" has no extension, while
// "takes/out.WAV" is a WAV.
const Container* containerForName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    const std::string ext = lower(path.substr(dot + 1));
    for (const Container& c : kContainers)
        for (const char* e : c.extensions)
            if (e && ext == e) return &c;
    return nullptr;
}

// libsndfile shortens a file whose data chunk claims more than the file
// holds, and says so only in its log: "data : 131072 (should be 49956)".
bool truncatedByLog(SNDFILE* file) {
    // One byte less than the buffer is offered to libsndfile, so the text stays zero-terminated.
    std::vector<char> log(16384, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()) - 1);
    std::istringstream lines(log.data());
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        line.erase(0, start);
        // "data" is the sample chunk of a WAV and "SSND" that of an AIFF; sizes logged for other
        // chunks say nothing about missing audio.
        if (line.compare(0, 4, "data") != 0 && line.compare(0, 4, "SSND") != 0) continue;
        // Both numbers must be present. An intact file's line carries no "should be" part, so
        // sscanf converts fewer than two and the line is passed over.
        unsigned long long declared = 0, actual = 0;
        if (std::sscanf(line.c_str() + 4, " : %llu (should be %llu)", &declared, &actual) != 2)
            continue;
        // 0 and all-ones are the streaming writers' "length unknown".
        if (declared == 0 || declared == 0xFFFFFFFFull) continue;
        if (declared > actual) return true;
    }
    return false;
}
}  // namespace

std::string describeFormat(int format) {
    const char* label = containerLabel(majorOf(format));
    // The library's own name serves for containers outside the table, so this also works for
    // formats the program refuses.
    const std::string container =
        label ? label : libraryFormatName(majorOf(format), SFC_GET_FORMAT_INFO);
    return container + ", " + subtypeLabel(subtypeOf(format));
}

// Every sample type except the two floating-point ones counts as clipping.
bool clipsAtFullScale(int format) {
    const int sub = subtypeOf(format);
    return sub != SF_FORMAT_FLOAT && sub != SF_FORMAT_DOUBLE;
}

bool parseRawFormat(const std::string& text, SF_INFO& info, std::string& error) {
    info = SF_INFO{};
    // b stays npos unless both colons exist, and the parsing below depends on that. In
    // "48000:2:pcm16" a is 5 and b is 7.
    const std::size_t a = text.find(':'), b = a == std::string::npos ? a : text.find(':', a + 1);
    const SampleKind* sample = nullptr;
    if (b != std::string::npos)
        for (const SampleKind& k : kSampleKinds)
            if (lower(text.substr(b + 1)) == k.name) sample = &k;
    char* end = nullptr;
    // strtol must stop exactly at the first colon: "48k:2:pcm16" stops after two characters
    // instead of three and is refused. The channel count is held to the second colon in the same
    // way.
    const long rate = b == std::string::npos ? 0 : std::strtol(text.c_str(), &end, 10);
    const bool rateOk = end == text.c_str() + a && rate > 0 && rate <= 10000000;
    const long channels = rateOk ? std::strtol(text.c_str() + a + 1, &end, 10) : 0;
    if (!sample || !rateOk || end != text.c_str() + b || channels < 1 || channels > 2) {
        error = "--raw-format '" + text +
                "': expected RATE:CHANNELS:SAMPLE, such as 48000:2:pcm16 (little-endian; 1 or 2 "
                "channels)";
        return false;
    }
    // The range checks above make both conversions to int lossless.
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    info.format = SF_FORMAT_RAW | SF_ENDIAN_LITTLE | sample->subtype;
    return true;
}

bool namesAudioFile(const std::string& path) {
    return containerForName(path) != nullptr;
}

// "flac:pcm24" gives "flac"; an invalid option, or one with a sample format alone such as "pcm24",
// gives an empty string.
std::string extensionForFormat(const std::string& option) {
    const Container* c = nullptr;
    const SampleKind* s = nullptr;
    std::string ignored;
    return parseFormatOption(option, c, s, ignored) && c ? c->extensions[0] : "";
}

// One step of the integer format on a scale where full scale is 1.0: 16 bits leave 15 for the
// magnitude, hence 1/32768. 0 means the format has no fixed step known here.
double quantisationStep(int format) {
    switch (subtypeOf(format)) {
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_S8: return 1.0 / 128.0;
        case SF_FORMAT_PCM_16: return 1.0 / 32768.0;
        case SF_FORMAT_PCM_24: return 1.0 / 8388608.0;
        case SF_FORMAT_PCM_32: return 1.0 / 2147483648.0;
        default: return 0.0;
    }
}

bool formatNamesType(const std::string& option) {
    const Container* c = nullptr;
    const SampleKind* s = nullptr;
    std::string ignored;
    return parseFormatOption(option, c, s, ignored) && c;
}

bool checkFormatOption(const std::string& option, std::string& error) {
    // Left unset here because parseFormatOption clears both pointers before anything else.
    const Container* c;
    const SampleKind* s;
    return parseFormatOption(option, c, s, error);
}

// The container comes from --format if it names one, else from the output's extension, else from
// the input. The sample type comes from --format or the input. `format` is written only on
// success, while `warning` may be set even when the call then fails.
bool chooseOutputFormat(int inputFormat, int channels, int sampleRate, const std::string& option,
                        const std::string& outputPath, int& format, std::string& warning,
                        std::string& error) {
    const Container* asked = nullptr;
    const SampleKind* sample = nullptr;
    if (!parseFormatOption(option, asked, sample, error)) return false;
    const Container* named = containerForName(outputPath);
    const int inMajor = majorOf(inputFormat);

    int major = inMajor;
    if (asked) {
        // When the request is for the input's own family the exact type is kept, so an RF64 input
        // with --format wav stays RF64.
        major = familyOf(inMajor) == asked->major ? inMajor : asked->major;
        if (named && named != asked)
            warning = outputPath + ": the name says " + named->label + " but " + asked->label +
                      " is written, as --format asks";
    } else if (named && named->major != familyOf(inMajor)) {
        // Reached when the extension names another family; an RF64 or WAVEX input written to a
        // .wav name keeps its type.
        major = named->major;
    }

    // Headerless input goes out in a file with a header, WAV unless asked.
    if (major == SF_FORMAT_RAW) major = SF_FORMAT_WAV;
    // Without a requested sample type the input's is kept, apart from 8-bit, whose signedness has
    // to follow the container: unsigned in WAV, signed in AIFF and FLAC.
    int subtype = subtypeOf(inputFormat);
    if (sample) {
        subtype = sample->subtype;
        // WAV keeps 8-bit samples unsigned.
        if (subtype == SF_FORMAT_PCM_S8 && familyOf(major) == SF_FORMAT_WAV)
            subtype = SF_FORMAT_PCM_U8;
    } else if (subtype == SF_FORMAT_PCM_U8 && familyOf(major) != SF_FORMAT_WAV) {
        subtype = SF_FORMAT_PCM_S8;
    } else if (subtype == SF_FORMAT_PCM_S8 && familyOf(major) == SF_FORMAT_WAV) {
        subtype = SF_FORMAT_PCM_U8;
    }
    // A byte order is carried over only within the same container. After a change, 0 lets
    // libsndfile use the new container's default.
    const int endian = major == inMajor ? (inputFormat & SF_FORMAT_ENDMASK) : 0;

    SF_INFO info{};
    info.format = major | subtype | endian;
    info.channels = channels;
    info.samplerate = sampleRate;
    // The table accepts pairs that no encoder offers. A float input written to a .flac name fails
    // here, and the message then suggests flac:pcm24.
    if (!sf_format_check(&info)) {
        // containerLabel must not return null here, so inputFormat has to be raw or one of the
        // containers supportedMajor accepts.
        const std::string what = std::string(containerLabel(major)) + " cannot hold " +
                                 subtypeLabel(subtype) + " samples";
        if (sample)
            error = "--format '" + option + "': " + what;
        else
            error = outputPath + ": " + what + " (the input's); choose a sample format, such as " +
                    "--format " + lower(containerLabel(major)) + ":pcm24";
        return false;
    }
    format = info.format;
    return true;
}

bool passesWavLimit(int format, int channels, long long frames) {
    // Room for the header and its chunks (fmt, PEAK, fact) under the limit.
    const unsigned long long kLimit = 0xFFFFFFFFull - 65536;
    // An unknown length counts as passing the limit, since it may grow beyond it. For 24-bit
    // stereo at 6 bytes a frame, 715816959 frames still fit, about 4.1 hours at 48 kHz. The
    // product is formed in 64 bits.
    return frames < 0 ||
           static_cast<unsigned long long>(frames) * channels * sampleBytes(format) > kLimit;
}

// Changes `format` in place, so it has to run before the writer is opened with it. FLAC is left
// alone, as are lengths within the limit.
bool fitOutputSize(int& format, int channels, long long frames, const std::string& outputPath,
                   std::string& error) {
    const int major = majorOf(format);
    if (familyOf(major) != SF_FORMAT_WAV && major != SF_FORMAT_AIFF) return true;
    if (!passesWavLimit(format, channels, frames)) return true;
    if (major == SF_FORMAT_AIFF) {
        // AIFF of unknown length is let through, because refusing it would rule out short inputs
        // whose length is simply not declared.
        if (frames < 0) return true;
        error = outputPath + ": AIFF cannot hold more than 4 GiB; choose --format wav or flac";
        return false;
    }
    // Also taken for a WAV of unknown length; AudioWriter::open then asks libsndfile to fall back
    // to the WAV form if the result turns out small enough.
    format = SF_FORMAT_RF64 | subtypeOf(format);
    return true;
}

namespace {
// Appends the low `bytes` bytes of v, least significant first, as RIFF wants: put(h, 18, 4) adds
// 18, 0, 0, 0.
void put(std::string& out, std::uint32_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) out += static_cast<char>((v >> (8 * b)) & 0xFF);
}

// The caller must ensure that four bytes exist from `at`. The cast stops a byte of 128 or more
// from being sign-extended over the others.
std::uint32_t getLittle32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(bytes[at + b]);
    return v;
}

// A growable file in memory for libsndfile to write into.
struct MemoryFile {
    std::string bytes;
    sf_count_t at = 0;
};

sf_count_t memoryLength(void* user) {
    return sf_count_t(static_cast<MemoryFile*>(user)->bytes.size());
}
sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    MemoryFile& m = *static_cast<MemoryFile*>(user);
    // SEEK_SET is the remaining case and counts from 0. A target before the start is refused and
    // leaves the position as it was; one past the end is allowed, and a later write fills the gap
    // with zeros.
    const sf_count_t base = whence == SEEK_CUR ? m.at : whence == SEEK_END ? memoryLength(user) : 0;
    if (base + offset < 0) return -1;
    m.at = base + offset;
    return m.at;
}
sf_count_t memoryRead(void* ptr, sf_count_t count, void* user) {
    MemoryFile& m = *static_cast<MemoryFile*>(user);
    const sf_count_t size = memoryLength(user);
    // At or past the end the count is 0, which libsndfile reads as end of file.
    const sf_count_t n = m.at >= size ? 0 : std::min(count, size - m.at);
    if (n > 0) std::memcpy(ptr, m.bytes.data() + m.at, std::size_t(n));
    m.at += n;
    return n;
}
sf_count_t memoryWrite(const void* ptr, sf_count_t count, void* user) {
    MemoryFile& m = *static_cast<MemoryFile*>(user);
    // Grows only when the write passes the end, so header fields rewritten in place keep the
    // file's length.
    if (std::size_t(m.at + count) > m.bytes.size()) m.bytes.resize(std::size_t(m.at + count));
    std::memcpy(&m.bytes[std::size_t(m.at)], ptr, std::size_t(count));
    m.at += count;
    return count;
}
sf_count_t memoryTell(void* user) {
    return static_cast<MemoryFile*>(user)->at;
}
}  // namespace

// Returns the complete LIST chunk, header and padding included, ready to be placed between other
// chunks. Returns an empty string without metadata or when libsndfile gives no such chunk, and the
// stream then goes out without tags.
std::string wavInfoChunk(const std::vector<std::pair<int, std::string>>& metadata) {
    if (metadata.empty()) return "";
    // libsndfile writes the strings of a WAV file, so a streamed WAV takes
    // its chunk from an empty WAV libsndfile writes into memory: the same
    // fields, order, padding and "libsndfile" note in the software field.
    MemoryFile memory;
    // The order of the callbacks is fixed by SF_VIRTUAL_IO: length, seek, read, write, tell.
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    info.channels = 1;
    info.samplerate = 48000;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file) return "";
    for (const auto& m : metadata) sf_set_string(file, m.first, m.second.c_str());
    // Closing comes before the bytes are examined, because libsndfile completes the header then.
    // No samples are written, so the file holds chunks and an empty data part.
    sf_close(file);
    const std::string& b = memory.bytes;
    // The first 12 bytes are "RIFF", the size and "WAVE"; chunks follow, each with an 8-byte
    // header.
    for (std::size_t at = 12; b.compare(0, 4, "RIFF") == 0 && at + 8 <= b.size();) {
        const std::uint64_t size = getLittle32(b, at + 4);
        // RIFF chunks are padded to an even length: a size of 27 occupies 8 + 27 + 1 = 36 bytes.
        // 64-bit arithmetic keeps a huge size from wrapping round.
        const std::uint64_t whole = 8 + size + (size & 1);
        if (b.compare(at, 4, "LIST") == 0 && at + whole <= b.size())
            return b.substr(at, std::size_t(whole));
        at += std::size_t(whole);
    }
    return "";
}

// Writes a WAV header in one go, with nothing to patch later, so the sizes must be right or marked
// unknown from the start. `chunks` must hold whole, padded chunks. On a failed write errno is left
// for the caller's message.
bool writeStreamHeader(int fd, int format, int channels, int sampleRate, long long frames,
                       const std::string& chunks) {
    const int sub = subtypeOf(format);
    const int bytes = sampleBytes(format);
    const bool isFloat = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
    // An unknown length becomes all ones here, which makes `fits` false and puts all ones in every
    // size field.
    const unsigned long long data =
        frames < 0 ? 0xFFFFFFFFull : static_cast<unsigned long long>(frames) * channels * bytes;
    // Floating-point samples take the longer fmt chunk and a fact chunk.
    const unsigned long long headerAfterRiff =
        (isFloat ? 4 + 26 + 12 + 8 : 4 + 24 + 8) + chunks.size();
    // The header part is 36 bytes for PCM (4 for "WAVE", 24 for fmt, 8 for the data header) and 50
    // for floating point. One second of mono 16-bit audio at 48 kHz has 96000 data bytes, so the
    // RIFF size is 96036 without extra chunks.
    const bool fits = data + headerAfterRiff <= 0xFFFFFFFEull;
    std::string h = "RIFF";
    put(h, fits ? std::uint32_t(headerAfterRiff + data) : 0xFFFFFFFFu, 4);
    h += "WAVEfmt ";
    put(h, isFloat ? 18 : 16, 4);
    // The WAV format tag: 1 is integer PCM, 3 is IEEE floating point.
    put(h, isFloat ? 3 : 1, 2);
    put(h, std::uint32_t(channels), 2);
    put(h, std::uint32_t(sampleRate), 4);
    // Bytes per second, then bytes per frame, then bits per sample: 288000, 6 and 24 for 24-bit
    // stereo at 48 kHz.
    put(h, std::uint32_t(sampleRate * channels * bytes), 4);
    put(h, std::uint32_t(channels * bytes), 2);
    put(h, std::uint32_t(8 * bytes), 2);
    if (isFloat) {
        // The size of the fmt extension, which is empty; these two bytes make the chunk 18 long
        // instead of 16.
        put(h, 0, 2);
        h += "fact";
        put(h, 4, 4);
        // The fact chunk counts frames, not the samples of all channels.
        put(h, fits ? std::uint32_t(frames) : 0xFFFFFFFFu, 4);
    }
    h += chunks;
    h += "data";
    put(h, fits ? std::uint32_t(data) : 0xFFFFFFFFu, 4);
    std::size_t done = 0;
    while (done < h.size()) {
        // A pipe may take part of the header, so writing resumes from `done`; an interrupted call
        // is simply repeated.
        const ssize_t n = ::write(fd, h.data() + done, h.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// ------------------------------------------------------------------ reader

namespace {
// The first `count` bytes waiting in a pipe, copied out and left in it for
// whoever reads next: fewer when the pipe ends sooner, none when they cannot
// be seen.
std::string peekPipe(int fd, std::size_t count) {
    int copy[2];
    // tee copies between two pipes without consuming, so a private pipe receives the copy. If it
    // cannot be made the empty result matches no signature, and open takes the ordinary route.
    if (::pipe2(copy, O_CLOEXEC) != 0) return "";
    std::string seen;
    for (;;) {
        // Each tee starts again at the front of the source, so `seen` is replaced, not extended:
        // after "fL" the next round may bring "fLaC".
        const ssize_t n = ::tee(fd, copy[1], count, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        seen.assign(std::size_t(n), '\0');
        // The private pipe is emptied on each round; leftovers would come before the next copy and
        // be taken for its start.
        for (std::size_t got = 0; got < seen.size();) {
            const ssize_t r = ::read(copy[0], &seen[got], seen.size() - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += std::size_t(r);
        }
        if (seen.size() >= count) break;
        // Only part has arrived: wait for the rest, unless the writer is gone.
        pollfd state{fd, POLLIN, 0};
        if (::poll(&state, 1, 0) > 0 && (state.revents & POLLHUP)) break;
        ::usleep(1000);
    }
    ::close(copy[0]);
    ::close(copy[1]);
    return seen;
}

// Bytes of a pipe's start kept for seeking back: libsndfile's probe reads a
// dozen, and its FLAC reader then starts again from the first.
constexpr sf_count_t kPipeHead = 65536;
}  // namespace

sf_count_t AudioReader::PipeStream::length(void*) {
    return SF_COUNT_MAX;  // unknown until the pipe ends
}

// Moves s.at, the position libsndfile believes in, while s.taken counts the bytes really drawn
// from the pipe. Going back only resets s.at, and read then serves from the kept head. Going
// forward reads and discards.
sf_count_t AudioReader::PipeStream::seek(sf_count_t offset, int whence, void* user) {
    PipeStream& s = *static_cast<PipeStream*>(user);
    if (whence == SEEK_END) return -1;
    const sf_count_t target = offset + (whence == SEEK_CUR ? s.at : 0);
    // Back only into bytes still kept whole from the start.
    if (target >= 0 && target <= s.taken) {
        // Once more than kPipeHead bytes have been taken the head no longer holds everything, so a
        // rewind fails. Seeking to the current end of what was taken still works.
        if (target != s.taken && sf_count_t(s.head.size()) != s.taken) return -1;
        s.at = target;
        return target;
    }
    if (target < 0) return -1;
    // Skipping starts from the pipe's real position, so the reads below do not go through the head
    // again.
    s.at = s.taken;
    char skipped[4096];
    while (s.taken < target) {
        const sf_count_t want = std::min<sf_count_t>(sizeof skipped, target - s.taken);
        if (PipeStream::read(skipped, want, user) != want) return -1;
    }
    return s.at;
}

sf_count_t AudioReader::PipeStream::read(void* data, sf_count_t count, void* user) {
    PipeStream& s = *static_cast<PipeStream*>(user);
    char* into = static_cast<char*>(data);
    sf_count_t done = 0;
    // After a rewind the kept bytes are served first. With 12 bytes taken and s.at at 0, a request
    // for 20 copies 12 from the head and reads 8 from the pipe.
    if (s.at < s.taken) {
        done = std::min(count, s.taken - s.at);
        std::memcpy(into, s.head.data() + s.at, std::size_t(done));
        s.at += done;
    }
    while (done < count) {
        const ssize_t n = ::read(s.fd, into + done, std::size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        // libsndfile only sees a short count, which looks like the end of the file; the kept errno
        // lets AudioReader::read tell a failure from an end.
        if (n < 0) s.error = errno;
        if (n <= 0) break;
        // Appends only while the head is still complete. After one block that does not fit, the
        // sizes differ for good, so the head can never have a hole.
        if (sf_count_t(s.head.size()) == s.taken && s.taken + n <= kPipeHead)
            s.head.append(into + done, std::size_t(n));
        s.taken += n;
        s.at += n;
        done += n;
    }
    return done;
}

sf_count_t AudioReader::PipeStream::write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t AudioReader::PipeStream::tell(void* user) {
    return static_cast<PipeStream*>(user)->at;
}

// The library handle goes first, as its callbacks use pipe_. pipe_.fd is set only on the FLAC pipe
// route; on the other route sf_close closes the descriptor itself.
AudioReader::~AudioReader() {
    if (file_) sf_close(file_);
    if (pipe_.fd >= 0) ::close(pipe_.fd);
}

// A failure after the library has opened the file leaves file_ set, and the destructor then closes
// it. `raw`, if given, must be filled in as parseRawFormat does.
bool AudioReader::open(const std::string& path, std::string& error, const SF_INFO* raw) {
    path_ = path == "-" ? "standard input" : path;
    // Standard input is duplicated so that closing the reader leaves the process's own descriptor
    // open.
    const int fd = path == "-" ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = path + ": cannot read: " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // The size is checked only for regular files, because a pipe reports 0 however much is waiting
    // in it.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && st.st_size == 0)) {
        error =
            path + (S_ISDIR(st.st_mode) ? ": is a folder, not an audio file" : ": file is empty");
        ::close(fd);
        return false;
    }
    // A zeroed format makes libsndfile detect the type; raw samples carry no header, so their
    // description must be supplied.
    info_ = raw ? *raw : SF_INFO{};
    // libsndfile reads a FLAC from a pipe only after its probe of the first
    // bytes, and cannot seek back to them: FLAC goes through a stream that
    // keeps them. Other types read the pipe directly, as they stream.
    if (!raw && S_ISFIFO(st.st_mode) && peekPipe(fd, 4) == "fLaC") {
        pipe_ = PipeStream{};
        // From here the descriptor belongs to pipe_. libsndfile holds a pointer to pipe_, so the
        // reader must stay where it is while the file is open.
        pipe_.fd = fd;
        SF_VIRTUAL_IO io{PipeStream::length, PipeStream::seek, PipeStream::read, PipeStream::write,
                         PipeStream::tell};
        file_ = sf_open_virtual(&io, SFM_READ, &info_, &pipe_);
    } else {
        // SF_TRUE hands the descriptor over, so sf_close will close it.
        file_ = sf_open_fd(fd, SFM_READ, &info_, SF_TRUE);
    }
    if (!file_) {
        error = path + ": not a readable audio file (" + libraryMessage(sf_strerror(nullptr)) + ")";
        return false;
    }
    const int major = majorOf(info_.format);
    if (!supportedMajor(major) && !(raw && major == SF_FORMAT_RAW)) {
        error = path + ": " + libraryFormatName(major, SFC_GET_FORMAT_INFO) +
                " files are not supported (use WAV, AIFF or FLAC)";
        return false;
    }
    if (info_.channels < 1 || info_.channels > 2) {
        error = path + ": " + std::to_string(info_.channels) +
                " channels; only mono and stereo files are supported";
        return false;
    }
    if (info_.samplerate <= 0) {
        error = path + ": no valid sample rate";
        return false;
    }
    // Through a pipe, a length of 0 or all ones is the streaming writers'
    // "unknown", and headerless samples have none: read to the end.
    if (!S_ISREG(st.st_mode)) {
        // The limit is a little under all ones because libsndfile counts whole frames: 0xFFFFFFFF
        // bytes of 16-bit stereo are 1073741823 frames, or 0xFFFFFFFC bytes. The largest frame,
        // stereo double at 16 bytes, gives exactly 0xFFFFFFF0.
        const unsigned long long bytes = static_cast<unsigned long long>(info_.frames) *
                                         info_.channels * sampleBytes(info_.format);
        lengthUnknown_ = major == SF_FORMAT_RAW || info_.frames <= 0 || bytes >= 0xFFFFFFF0ull;
    }
    // Has to come after lengthUnknown_ is settled, since a stream may declare 0 frames and still
    // carry audio.
    if (info_.frames == 0 && !lengthUnknown_) {
        error = path + ": holds no audio (0 frames)";
        return false;
    }
    if (truncatedByLog(file_)) {
        error = path + ": truncated: the file is shorter than its header says";
        return false;
    }
    return true;
}

// -1 stands for an unknown length, the same convention passesWavLimit and writeStreamHeader use.
// SF_COUNT_MAX is libsndfile's own value for it.
long long AudioReader::frames() const {
    if (lengthUnknown_) return -1;
    return info_.frames >= 0 && info_.frames < SF_COUNT_MAX ? info_.frames : -1;
}

// Returns the frames read, fewer than asked at the end of the input, or -1 with a message on
// failure. The buffer must hold `frames` times the channel count.
long long AudioReader::read(float* interleaved, long long frames, std::string& error) {
    const sf_count_t n = sf_readf_float(file_, interleaved, frames);
    // A short count alone is a normal end; it is a failure only if the library or the pipe stream
    // recorded an error.
    if (n < frames && (sf_error(file_) != SF_ERR_NO_ERROR || pipe_.error)) {
        const std::string why =
            pipe_.error ? std::strerror(pipe_.error) : libraryMessage(sf_strerror(file_));
        if (this->frames() >= 0)
            error = path_ + ": damaged or truncated: reading stopped after " +
                    std::to_string(framesRead_ + n) + " of " + std::to_string(this->frames()) +
                    " frames (" + why + ")";
        else
            error = path_ + ": read failed: " + why;
        return -1;
    }
    framesRead_ += n;
    return n;
}

// Pairs of libsndfile's string type and its text, the form AudioWriter::setMetadata and
// wavInfoChunk take. Empty strings are dropped.
std::vector<std::pair<int, std::string>> AudioReader::metadata() const {
    std::vector<std::pair<int, std::string>> found;
    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type)
        if (const char* text = sf_get_string(file_, type))
            if (*text) found.push_back({type, text});
    return found;
}

// Meant for the end of reading, with the total read. A declared 48000 frames with 47000 read is
// reported as truncated; an unknown length passes, since there is nothing to compare with.
bool AudioReader::complete(long long framesRead, std::string& error) const {
    const long long declared = frames();
    if (declared >= 0 && framesRead < declared) {
        error = path_ + ": truncated: " + std::to_string(framesRead) + " of " +
                std::to_string(declared) + " frames could be read";
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ writer

AudioWriter::~AudioWriter() {
    // A failure to finish the file goes unreported here; call close first to learn of it.
    if (file_) sf_close(file_);
}

// setMetadata must be called before this, because the tags are written here. `frames` is negative
// for an unknown length and matters only for a streamed WAV header. The descriptor remains the
// caller's to close.
bool AudioWriter::open(int fd, const std::string& path, int format, int channels, int sampleRate,
                       std::string& error, bool lengthKnown, long long frames) {
    path_ = path;
    channels_ = channels;
    // A pipe: libsndfile cannot seek back into what it wrote.
    const bool seekable = ::lseek(fd, 0, SEEK_CUR) >= 0;
    // libsndfile would send part of an AIFF header before it refuses a pipe.
    if (majorOf(format) == SF_FORMAT_AIFF && !seekable) {
        error = path + ": AIFF cannot be streamed into a pipe; choose --format wav or flac";
        return false;
    }
    // libsndfile cannot write a WAV it cannot seek back into: write the
    // header here and the samples as raw data after it.
    const bool streamed = familyOf(majorOf(format)) == SF_FORMAT_WAV && !seekable;
    if (streamed) {
        // The tags travel in the header, before the data chunk, because nothing can follow samples
        // whose length may be unknown.
        if (!writeStreamHeader(fd, format, channels, sampleRate, frames, wavInfoChunk(metadata_))) {
            error = path + ": write failed: " + std::strerror(errno);
            return false;
        }
        // From here libsndfile writes bare samples, little-endian as RIFF requires, right behind
        // the header already sent.
        format = SF_FORMAT_RAW | SF_ENDIAN_LITTLE | subtypeOf(format);
        lengthKnown = true;
    }
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    // Into a pipe, libsndfile would append the FLAC header's final figures
    // after the last frame, where decoders take them for damage: go through
    // a stream that drops what would rewrite bytes already sent, leaving the
    // header's "unknown" length and checksum as a stream's FLAC has them.
    if (majorOf(format) == SF_FORMAT_FLAC && !seekable) {
        pipe_ = ForwardStream{};
        // libsndfile keeps a pointer to pipe_, so the writer must not move while the file is open.
        pipe_.fd = fd;
        SF_VIRTUAL_IO io{ForwardStream::length, ForwardStream::seek, ForwardStream::read,
                         ForwardStream::write, ForwardStream::tell};
        file_ = sf_open_virtual(&io, SFM_WRITE, &info, &pipe_);
    } else {
        // SF_FALSE keeps sf_close from closing the caller's descriptor.
        file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    }
    if (!file_) {
        error = path + ": cannot write: " + libraryMessage(sf_strerror(nullptr));
        return false;
    }
    // Beyond full scale an integer format saturates instead of wrapping round.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // libsndfile then writes the WAV form with a padding chunk in place of
    // RF64's size table; other readers take it as a WAV, libsndfile as RF64.
    if (!lengthKnown && majorOf(format) == SF_FORMAT_RF64)
        sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // A streamed WAV already has its tags in the header, and the raw format used for it has no
    // place for strings.
    if (!streamed)
        for (const auto& m : metadata_) sf_set_string(file_, m.first, m.second.c_str());
    return true;
}

sf_count_t AudioWriter::ForwardStream::length(void* user) {
    return static_cast<ForwardStream*>(user)->end;
}

sf_count_t AudioWriter::ForwardStream::seek(sf_count_t offset, int whence, void* user) {
    ForwardStream& s = *static_cast<ForwardStream*>(user);
    const sf_count_t target = offset + (whence == SEEK_CUR ? s.at : whence == SEEK_END ? s.end : 0);
    // Positions among the bytes already sent are accepted, so libsndfile can go back to its
    // header; one past the end is refused, as a pipe cannot have a gap.
    if (target < 0 || target > s.end) return -1;
    s.at = target;
    return target;
}

sf_count_t AudioWriter::ForwardStream::read(void*, sf_count_t, void*) {
    return 0;
}

// Appended data goes to the pipe, and a rewrite of sent bytes is dropped but reported as done, so
// libsndfile sees no error. With 8192 bytes sent, 34 bytes written at position 8 send nothing and
// move the position to 42.
sf_count_t AudioWriter::ForwardStream::write(const void* data, sf_count_t count, void* user) {
    ForwardStream& s = *static_cast<ForwardStream*>(user);
    // Bytes before the end were sent already and cannot be rewritten.
    const sf_count_t skip = std::min(count, s.end - s.at);
    const char* bytes = static_cast<const char*>(data);
    for (sf_count_t done = skip; done < count;) {
        const ssize_t n = ::write(s.fd, bytes + done, std::size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        // Returning less than `count` is how libsndfile learns that the pipe failed.
        if (n <= 0) return done;
        done += n;
        s.at = s.end = s.end + n;
    }
    s.at += skip;
    return count;
}

sf_count_t AudioWriter::ForwardStream::tell(void* user) {
    return static_cast<ForwardStream*>(user)->at;
}

// Only stores the pairs; open is what writes them, so a call after open has no effect on that
// file.
void AudioWriter::setMetadata(const std::vector<std::pair<int, std::string>>& metadata) {
    metadata_ = metadata;
}

bool AudioWriter::write(const float* interleaved, long long frames, std::string& error) {
    // Cleared so that a value left by an earlier call is not reported as the cause of this
    // failure.
    errno = 0;
    const sf_count_t n = sf_writef_float(file_, interleaved, frames);
    if (n != frames) {
        // Saved at once, because the library and string calls that follow may change errno.
        const int e = errno;
        std::string why = libraryMessage(sf_strerror(file_));
        // For a full disk, a size limit, a quota or an I/O error the system's text says more than
        // the library's; any other errno may be unrelated, so the library's message stands.
        if (e == ENOSPC || e == EFBIG || e == EDQUOT || e == EIO) why = std::strerror(e);
        error = path_ + ": write failed: " + why;
        return false;
    }
    return true;
}

bool AudioWriter::close(std::string& error) {
    // Calling close twice, or without a successful open, is harmless and reports success.
    if (!file_) return true;
    // sf_close writes the final header sizes, and can fail doing so.
    errno = 0;
    const int result = sf_close(file_);
    // Cleared even when closing failed, so the destructor does not close the handle a second time.
    file_ = nullptr;
    if (result != 0) {
        // The handle is gone by now, so the message is looked up from the returned code instead of
        // from the file.
        error = path_ + ": write failed: " + libraryMessage(sf_error_number(result));
        return false;
    }
    return true;
}
