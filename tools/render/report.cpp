/*
 * Turns the results of a batch into one JSON text. jsonReport writes the outer object and asks
 * fileObject for one entry per result, joining them in input order. fileObject builds its entry by
 * appending to a string, with quoted for text, number for plain values and db for linear levels,
 * so escaping and null handling sit in those three helpers. Nothing is kept between calls, and the
 * text is returned to the caller rather than written out here.
 */
#include "tools/render/report.h"

#include <cmath>
#include <cstdio>

#include "tools/render/audiofile.h"

// A null pointer ends the list, so a reader can walk it without knowing its length.
const char* const kReportFileKeys[] = {"input",
                                       "output",
                                       "ok",
                                       "error",
                                       "format",
                                       "output_format",
                                       "rate",
                                       "channels",
                                       "frames",
                                       "duration_s",
                                       "settings",
                                       "normalised",
                                       "input_peak_dbfs",
                                       "input_rms_dbfs",
                                       "output_peak_dbfs",
                                       "output_rms_dbfs",
                                       "reduction",
                                       "sibilance",
                                       "time_s",
                                       nullptr};

namespace {
// Wraps text as a JSON string. The loop variable is unsigned so that bytes of 0x80 and above, as
// in UTF-8 names, do not compare as negative and fall into the control character branch; they are
// copied unchanged.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Finite numbers as they are; silence's -inf dB as null.
std::string number(double v) {
    // JSON has no spelling for infinity or NaN, so both become null and the report still parses.
    if (!std::isfinite(v)) return "null";
    char text[32];
    // Six significant digits: 0.123456789 is written as 0.123457, and large values may take
    // exponent form, which JSON accepts.
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// Converts a linear amplitude to decibels relative to 1.0, so 0.5 gives -6.0206. Zero is caught
// before the logarithm, and a NaN fails the comparison too, so both give null.
std::string db(double linear) {
    return linear > 0.0 ? number(20.0 * std::log10(linear)) : "null";
}

// Builds one entry by hand, so each appended piece brings its own leading comma. A failed result
// carries input, output, ok, error and time_s; the measurements are left out because its report
// may not have been filled.
std::string fileObject(const FileResult& r) {
    const RenderReport& rep = r.report;
    const RunSummary& s = rep.summary;
    std::string o = "    {\"input\": " + quoted(r.input);
    // An empty output name, as when no audio is written, is reported as null rather than as an
    // empty string.
    o += ", \"output\": " + (r.output.empty() ? std::string("null") : quoted(r.output));
    o += ", \"ok\": " + std::string(r.ok ? "true" : "false");
    o += ", \"error\": " + (r.ok ? std::string("null") : quoted(r.error));
    if (r.ok) {
        o += ",\n     \"format\": " + quoted(describeFormat(rep.inputFormat));
        o += ", \"output_format\": " +
             (r.output.empty() ? std::string("null") : quoted(describeFormat(rep.outputFormat)));
        o += ", \"rate\": " + std::to_string(s.sampleRate);
        o += ", \"channels\": " + std::to_string(s.channels);
        o += ", \"frames\": " + std::to_string(s.frames);
        o += ", \"duration_s\": " + number(s.seconds());
        // The settings are converted back from the normalised values the run used, so they show
        // what was in effect even when a preset or an automatic search chose them.
        const float* p = rep.parameters;
        o += ",\n     \"settings\": {\"threshold_db\": " + number(thresholdDb(p[kParamThreshold])) +
             ", \"range_db\": " + number(rangeDb(p[kParamRange])) +
             ", \"frequency_hz\": " + number(frequencyHzInDouble(p[kParamFrequency])) +
             ", \"mode\": " + (switchOn(p[kParamFilterMode]) ? "\"bpf\"" : "\"hpf\"") +
             ", \"master_db\": " + number(masterDb(p[kParamMasterLevel])) +
             ", \"listen\": " + (switchOn(p[kParamListen]) ? "true" : "false") +
             ", \"bypass\": " + (switchOn(p[kParamBypass]) ? "true" : "false") + "}";
        o += ",\n     \"normalised\": [";
        // The separator goes before every element but the first, which leaves no trailing comma.
        for (int i = 0; i < kNumParameters; ++i) o += (i ? ", " : "") + number(p[i]);
        o += "]";
        o +=
            ",\n     \"input_peak_dbfs\": " + db(s.inPeak) + ", \"input_rms_dbfs\": " + db(s.inRms);
        o += ", \"output_peak_dbfs\": " + db(s.outPeak) + ", \"output_rms_dbfs\": " + db(s.outRms);
        // Null tells a reader that nothing was measured, which is different from a measured
        // reduction of 0 dB.
        if (s.reductionMeasured)
            o += ",\n     \"reduction\": {\"largest_db\": " + number(s.maxReductionDb) +
                 ", \"average_db\": " + number(s.meanReductionDb) +
                 ", \"share_above_1db\": " + number(s.shareAbove1Db) + "}";
        else
            o += ",\n     \"reduction\": null";
        if (rep.sibilance.measured)
            o += ",\n     \"sibilance\": {\"stretches\": " +
                 std::to_string(rep.sibilance.stretches) +
                 ", \"share\": " + number(rep.sibilance.share) +
                 ", \"seconds\": " + number(rep.sibilance.seconds) +
                 ", \"average_reduction_db\": " + number(rep.sibilance.averageReductionDb) +
                 ", \"largest_reduction_db\": " + number(rep.sibilance.largestReductionDb) + "}";
        else
            o += ",\n     \"sibilance\": null";
    }
    if (r.ok) {
        o += ",\n     \"frequency_auto_hz\": " +
             (rep.autoFrequencyHz ? number(*rep.autoFrequencyHz) : std::string("null"));
        // The threshold stands for the pair: renderTuned sets both optionals together, and
        // reachedReductionDb is dereferenced here without a test of its own. Code that sets one
        // must set the other.
        if (rep.chosenThresholdDb)
            o += ", \"target\": {\"threshold_db\": " + number(*rep.chosenThresholdDb) +
                 ", \"reached_db\": " + number(*rep.reachedReductionDb) + "}";
        else
            o += ", \"target\": null";
    }
    o += ",\n     \"time_s\": " + number(r.seconds) + "}";
    return o;
}
}  // namespace

std::string jsonReport(const std::vector<FileResult>& results, const std::string& version) {
    std::string out = "{\"schema\": " + std::to_string(kReportSchemaVersion) +
                      ", \"program\": \"qz-deess\", \"version\": " + quoted(version) +
                      ",\n  \"files\": [\n";
    // The last entry gets a newline without a comma. With no results the loop adds nothing and the
    // array is still valid JSON.
    for (std::size_t i = 0; i < results.size(); ++i)
        out += fileObject(results[i]) + (i + 1 < results.size() ? ",\n" : "\n");
    return out + "  ]}\n";
}
