/*
 * Holds the command-line tool's own description as one constant table and lays it out as the text
 * that --help prints. usageText() walks the table from top to bottom, builds each option's label
 * with optionLabel() and passes the longer passages through wrap(), which keeps them within the
 * line width and indents what runs over. usage() hands out the same table by reference, so another
 * reader works from identical wording. The table doesn't change once built, so neither function
 * keeps state between calls.
 */
#include "tools/render/usage.h"

#include <cstring>

namespace {

// Limits only text that passes through wrap(). Synopsis lines, option labels, group titles, notes
// and examples are printed as they stand, so keep those short enough by hand.
constexpr std::size_t kLineWidth = 80;
// An option's label, with its two leading spaces, may be at most 19 characters to share a line
// with its description, because usageText() wants two spaces between them.
constexpr std::size_t kHelpColumn = 21;  // where an option's description starts

// The initialiser is positional, so its entries must follow the order of the fields in Usage and
// its nested structs. An absent argument, intro, note or continuation must be "" and never null,
// since the code tests the first character by dereferencing the pointer. The summary, the report
// introduction and the report keys are not used by usageText(), so a change to them doesn't show
// in --help.
const Usage kUsage = {
    "qz-deess",
    "de-ess audio files through the QZ DeEsser KR4T-3 plug-in",
    {"[options] INPUT OUTPUT", "[options] INPUT... -o DIR", "--analyze [options] INPUT...",
     "--demo [--out-dir DIR] [options]", "--list-params [options]"},
    "De-esses a WAV, AIFF or FLAC file (mono or stereo) through the QZ DeEsser KR4T-3 plug-in, "
    "exactly as a host would play it, and prints what it did. With -o DIR it de-esses every INPUT "
    "(a folder means its audio files) into DIR under the same name, several files at once, each "
    "through its own plug-in instance and each exactly as a run of it alone. '-' as INPUT reads "
    "standard input and as OUTPUT writes standard output (WAV or FLAC; AIFF only when standard "
    "output is a file); the summary then goes to standard error.",
    {
        {"Settings",
         "unset ones keep the plug-in's defaults, or the preset's",
         {
             {"--threshold", "DB", "level where reduction starts, 0 to -60 (default 0)"},
             {"--range", "DB", "how hard it reduces, 0 to -46 (default -23)"},
             {"--frequency", "HZ",
              "side-chain filter frequency, 800 to 16000 (default 5600), or "
              "auto: where the input's energy between 4 and 10 kHz peaks (the loudest of "
              "1/3-octave bands 1/12 octave apart)"},
             {"--mode", "hpf|bpf", "side-chain filter: high-pass or band-pass (default hpf)"},
             {"--listen", "", "output the side-chain signal instead, to find the frequency"},
             {"--master", "DB", "output level, -20 to +20 (default 0)"},
             {"--target-reduction", "DB",
              "choose, per file, the threshold at which the average reduction on the sibilant "
              "stretches is DB: exact renders scan 0 to -60 dB in 2 dB steps, then bisect the "
              "first step that reaches DB (instead of --threshold)"},
             {"--bypass", "", "pass the audio through unchanged"},
             {"--preset", "NAME|FILE.prg",
              "start from a preset: a file, or NAME.prg in the editor's preset folder; the "
              "options above apply on top"},
         },
         "--listen and --bypass also take =on or =off"},
        {"Output",
         "",
         {
             {"--format", "FMT",
              "file type and/or sample format of OUTPUT: wav, aiff, flac, pcm8, pcm16, pcm24, "
              "pcm32, float, double, e.g. flac:pcm24 (default: the input's, or the type OUTPUT's "
              "name "
              "ends in)"},
             {"--dither", "",
              "add TPDF dither of one step when OUTPUT holds 24-bit or fewer integer samples "
              "(the same every run; off by default)"},
             {"--plot", "FILE.png", "draw the input and output levels and the gain reduction"},
             {"--force", "", "replace existing output files (never the input)"},
             {"-o, --out-dir", "DIR",
              "write every INPUT into DIR (made if missing); for --demo, where it writes its "
              "files (default: the current folder)"},
             {"--suffix", "TEXT",
              "with -o, add TEXT before each output's extension, such as "
              "-deessed (needed when DIR is the inputs' folder)"},
             {"-r, --recursive", "",
              "with -o, take the folders' subfolders too, keeping the tree "
              "under DIR"},
             {"-j, --jobs", "N", "files processed at once (default: the number of cores)"},
             {"--json", "FILE",
              "write a report of every file as JSON to FILE, or - for standard "
              "output (see JSON REPORT in the manual page)"},
             {"--raw-format", "R:C:S",
              "INPUT has no header: rate, channels and sample format, "
              "such as 48000:2:pcm16 (little-endian)"},
             {"-q, --quiet", "", "no progress bar and no summary"},
         },
         ""},
        {"Other",
         "",
         {
             {"--analyze", "",
              "process without writing audio and report where the sibilance is: "
              "the stretches the plug-in reduces, their share, and the reduction on them"},
             {"--list-params", "", "show the nine parameters, their ranges and current values"},
             {"--list-presets", "", "list the presets in the editor's preset folder"},
             {"--demo", "", "de-ess a sibilant test signal made on the spot"},
             {"-h, --help", "", "show this help"},
             {"--version", "", "show the version"},
         },
         ""},
    },
    {
        {"--threshold -40 --range -40 --frequency 6500 --mode bpf \\",
         "vocal.wav vocal-deessed.wav"},
        {"--preset Soft.prg --master -1 take3.flac take3-deessed.flac", ""},
        {"--listen --frequency 7000 vocal.wav sidechain.wav", ""},
        {"--demo --plot demo.png", ""},
        {"--threshold -36 --suffix -deessed -o . take1.wav take2.wav", ""},
        {"--threshold -36 --recursive --json report.json \\", "podcast/ -o podcast-deessed/"},
        {"--threshold -30 - - < take.wav | sox -t wav - take.mp3", ""},
    },
    "The output is written to a temporary file and renamed into place when complete, so a "
    "failure or Ctrl-C never leaves a partial file. A WAV output that would pass 4 GiB is "
    "written as RF64, the WAV form for large files. The output keeps the input's sample format "
    "unless --format says otherwise, and its text metadata (title, artist, comment, date and the "
    "like), also on standard output. A FLAC written to standard output leaves its length and "
    "checksum unset in its header, as a streamed FLAC does, since they are known only at the "
    "end.",
    "0 on success, 1 when a file cannot be processed (with -o: when any file failed; the others "
    "are complete), 2 for a command-line error.",
    "--json writes one object: \"schema\" (the report's version, now 1), \"program\", "
    "\"version\" and \"files\", a list with one object per INPUT in the order given, with these "
    "keys (levels in dBFS and null for silence; the keys from \"format\" to \"target\" only "
    "when \"ok\" is true):",
    {
        {"input", "the input file, as given or found in a folder"},
        {"output", "the output file (null for --analyze)"},
        {"ok", "true when the file was de-essed and written"},
        {"error", "why it failed, as the error line says, or null"},
        {"format", "the input's file type and sample format, such as \"WAV, 24-bit PCM\""},
        {"output_format", "the output's (null for --analyze)"},
        {"rate", "sample rate in Hz"},
        {"channels", "1 or 2"},
        {"frames", "length in sample frames"},
        {"duration_s", "length in seconds"},
        {"settings",
         "threshold_db, range_db, frequency_hz, mode (\"hpf\" or \"bpf\"), "
         "master_db, listen and bypass, as the run used them"},
        {"normalised", "the nine parameters' normalised values (0 to 1) in --list-params order"},
        {"input_peak_dbfs", "the input's peak"},
        {"input_rms_dbfs", "the input's RMS level"},
        {"output_peak_dbfs", "the output's peak"},
        {"output_rms_dbfs", "the output's RMS level"},
        {"reduction",
         "largest_db, average_db and share_above_1db (0 to 1) of the gain "
         "reduction, per 10 ms frame; null when bypassed or listening"},
        {"sibilance",
         "the stretches where the plug-in reduces by more than 0.1 dB: stretches "
         "(how many), share (of the frames, 0 to 1), seconds, average_reduction_db "
         "and largest_reduction_db on them; null when bypassed or listening"},
        {"frequency_auto_hz", "the side-chain frequency --frequency auto chose, or null"},
        {"target",
         "with --target-reduction: threshold_db (the threshold chosen) and reached_db "
         "(the average reduction on the sibilant stretches it gives); else null"},
        {"time_s", "wall-clock seconds the file took"},
    },
};

// Breaks `text` into lines of at most kLineWidth, the first starting after
// `firstUsed` columns already taken, the others indented by `indent`.
std::string wrap(const std::string& text, std::size_t firstUsed, std::size_t indent) {
    // Takes the text one space-separated word at a time and decides before each word whether it
    // still fits. The result has no newline at its end, so the caller adds one, and empty text
    // gives an empty string.
    std::string out;
    // Counts bytes, not displayed characters, so the widths are right for plain ASCII text.
    std::size_t column = firstUsed;
    // True while no word stands on the current line. The next word then gets no space before it,
    // even on a first line where a label has already taken `firstUsed` columns.
    bool lineEmpty = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(' ', pos);
        // The last word has no space after it. Taking the text's end instead makes `pos` one more
        // than the size below, which ends the loop.
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(pos, end - pos);
        pos = end + 1;
        // Two spaces in a row give an empty word between them. Skipping it reduces a run of spaces
        // to one and also drops spaces at the start and end.
        if (word.empty()) continue;
        // The 1 is the space that would come before the word. At column 74 a 5-letter word reaches
        // exactly 80 and stays, while a 6-letter word would reach 81 and moves down. A word that
        // is too long for any line is left whole and runs past the limit; the lineEmpty test keeps
        // it from being preceded by a blank line.
        if (!lineEmpty && column + 1 + word.size() > kLineWidth) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    return out;
}

// A switch has "" as its argument and gets no trailing space, which matters because usageText()
// measures the label to work out the padding.
std::string optionLabel(const UsageOption& option) {
    std::string label = option.names;
    if (*option.argument) label += std::string(" ") + option.argument;
    return label;
}

}  // namespace

// The reference stays valid until the program exits. The table holds vectors that are filled at
// start-up, so call this from main() onwards and not from another file's static initialiser.
const Usage& usage() {
    return kUsage;
}

// Builds the whole text afresh on each call and leaves printing to the caller. Sections come out
// as synopsis, description, option groups, examples, then notes with the exit status, each after a
// blank line.
std::string usageText() {
    const Usage& u = kUsage;
    std::string text;
    // "Usage: " and the run of spaces are both 7 characters, so the program's name lines up on
    // every synopsis line.
    for (std::size_t i = 0; i < u.synopsis.size(); ++i)
        text +=
            std::string(i == 0 ? "Usage: " : "       ") + u.program + " " + u.synopsis[i] + "\n";
    text += "\n" + wrap(u.description, 0, 0) + "\n";
    for (const UsageGroup& group : u.groups) {
        text += std::string("\n") + group.title;
        if (*group.intro) text += std::string(" (") + group.intro + ")";
        text += ":\n";
        for (const UsageOption& option : group.options) {
            // The two leading spaces are part of the label, so its size is also the column reached
            // after printing it.
            const std::string label = "  " + optionLabel(option);
            text += label;
            // "  -o, --out-dir DIR" is 19 characters, and 19 + 2 is not above 21, so its
            // description follows on the same line after two spaces. "  --target-reduction DB" is
            // 23, so its description starts on the next line, indented to the same column.
            if (label.size() + 2 > kHelpColumn) {
                text += "\n";
                text.append(kHelpColumn, ' ');
            } else {
                // The test above guarantees a label of 19 or fewer here, so this unsigned
                // subtraction can't wrap round. "  --threshold DB" is 16 characters and gets 5
                // spaces.
                text.append(kHelpColumn - label.size(), ' ');
            }
            // Both branches leave the text at column 21, so wrap() is told that 21 columns are
            // used and indents later lines by the same amount. That leaves 59 columns for the
            // description.
            text += wrap(option.help, kHelpColumn, kHelpColumn) + "\n";
        }
        if (*group.note) text += std::string("  (") + group.note + ")\n";
    }
    text += "\nExamples:\n";
    // Two leading spaces, the program's name and one space: 2 + 8 + 1 = 11 for "qz-deess". The
    // second line of an example then starts under the first character of its command, and stays
    // aligned if the name changes.
    const std::string indent(2 + std::strlen(u.program) + 1, ' ');
    for (const UsageExample& example : u.examples) {
        text += std::string("  ") + u.program + " " + example.command + "\n";
        // A command with a continuation ends in a backslash in the table, so the two printed lines
        // can be pasted into a shell as one command.
        if (*example.continuation) text += indent + example.continuation + "\n";
    }
    // Notes and exit status are joined before wrapping, so they flow as one paragraph. The
    // std::string is needed because two C strings can't be added.
    text += "\n" + wrap(std::string(u.notes) + " Exit status: " + u.exitStatus, 0, 0) + "\n";
    return text;
}
