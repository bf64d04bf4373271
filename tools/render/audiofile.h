// Audio files through libsndfile: WAV, AIFF and FLAC, mono or stereo.
#pragma once

#include <sndfile.h>

#include <string>
#include <utility>
#include <vector>

// "WAV, 24-bit PCM"
std::string describeFormat(int format);
// True when the sample format stores integers, so values beyond full scale clip.
bool clipsAtFullScale(int format);

// The output's format: the input's unless --format (`option`, such as
// "flac", "pcm16" or "wav:float") or the output's name ("x.flac") asks for
// another. `warning` is set when the name and --format disagree.
bool chooseOutputFormat(int inputFormat, int channels, int sampleRate, const std::string& option,
                        const std::string& outputPath, int& format, std::string& warning,
                        std::string& error);
// WAV's size fields hold 32 bits: a WAV output of `frames` (-1 when unknown)
// that would pass 4 GiB, or might, is written as RF64 instead. AIFF has no
// such form, so an AIFF that large is refused.
bool fitOutputSize(int& format, int channels, long long frames, const std::string& outputPath,
                   std::string& error);
// Whether `frames` (-1 when unknown) of this format would pass what a WAV's
// 32-bit sizes can hold.
bool passesWavLimit(int format, int channels, long long frames);
// The header of a WAV streamed into a pipe; `frames` -1 for unknown.
// `chunks` (whole chunks, such as wavInfoChunk's) go before the samples.
bool writeStreamHeader(int fd, int format, int channels, int sampleRate, long long frames,
                       const std::string& chunks = "");
// The LIST chunk of text metadata libsndfile writes into a WAV file for
// these strings; empty when none of them has a place in a WAV.
std::string wavInfoChunk(const std::vector<std::pair<int, std::string>>& metadata);
// --raw-format RATE:CHANNELS:SAMPLE ("48000:2:pcm16"), little-endian.
bool parseRawFormat(const std::string& text, SF_INFO& info, std::string& error);
// Whether a name ends in the extension of a file type the renderer reads
// and writes ("take.WAV", "mix.aif"), in any case.
bool namesAudioFile(const std::string& path);
// The usual extension of the file type a --format text names ("flac"), or "".
std::string extensionForFormat(const std::string& option);
// The size of one step of an integer sample format, as a float sample
// (1/32768 for 16 bits); 0 for floating-point formats.
double quantisationStep(int format);
// Whether a --format text names a file type, not only a sample format.
bool formatNamesType(const std::string& option);
// Checks a --format text on its own, before any file is opened.
bool checkFormatOption(const std::string& option, std::string& error);

class AudioReader {
public:
    AudioReader() = default;
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    // "-" reads standard input; `raw` gives the layout of headerless samples.
    bool open(const std::string& path, std::string& error, const SF_INFO* raw = nullptr);
    int channels() const { return info_.channels; }
    int sampleRate() const { return info_.samplerate; }
    int format() const { return info_.format; }
    // Frames the file declares; -1 when it cannot tell (a pipe).
    long long frames() const;
    // Up to `frames` interleaved frames; 0 at the end, -1 on a read error.
    long long read(float* interleaved, long long frames, std::string& error);
    // The file's text metadata (title, artist, comment, date and the like),
    // as libsndfile's string types and values.
    std::vector<std::pair<int, std::string>> metadata() const;
    // After the last read: false when fewer frames arrived than declared.
    bool complete(long long framesRead, std::string& error) const;

private:
    std::string path_;
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
    long long framesRead_ = 0;
    bool lengthUnknown_ = false;
    // A FLAC arriving through a pipe, for libsndfile's callbacks: its first
    // bytes are kept, so the type probe's seek back to the start succeeds.
    struct PipeStream {
        int fd = -1;
        int error = 0;  // errno of a failed read
        std::string head;
        sf_count_t at = 0, taken = 0;
        static sf_count_t length(void* user);
        static sf_count_t seek(sf_count_t offset, int whence, void* user);
        static sf_count_t read(void* data, sf_count_t count, void* user);
        static sf_count_t write(const void* data, sf_count_t count, void* user);
        static sf_count_t tell(void* user);
    };
    PipeStream pipe_;
};

class AudioWriter {
public:
    AudioWriter() = default;
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Writes into an open descriptor, which stays open after close(). An
    // RF64 output of unknown length becomes a plain WAV when it ends small.
    // Into a pipe, a WAV's header is written first, with `frames` (or the
    // streaming "length unknown" when it is -1 or too large) and the
    // metadata.
    bool open(int fd, const std::string& path, int format, int channels, int sampleRate,
              std::string& error, bool lengthKnown = true, long long frames = -1);
    // Text metadata for the file, set before open(); types the format
    // cannot hold are left out.
    void setMetadata(const std::vector<std::pair<int, std::string>>& metadata);
    bool write(const float* interleaved, long long frames, std::string& error);
    bool close(std::string& error);

private:
    std::string path_;
    SNDFILE* file_ = nullptr;
    int channels_ = 0;
    std::vector<std::pair<int, std::string>> metadata_;
    // An output that only goes forward (a pipe), for libsndfile's callbacks.
    struct ForwardStream {
        int fd = -1;
        sf_count_t at = 0, end = 0;
        static sf_count_t length(void* user);
        static sf_count_t seek(sf_count_t offset, int whence, void* user);
        static sf_count_t read(void* data, sf_count_t count, void* user);
        static sf_count_t write(const void* data, sf_count_t count, void* user);
        static sf_count_t tell(void* user);
    };
    ForwardStream pipe_;
};
