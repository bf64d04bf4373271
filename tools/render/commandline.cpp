#include "tools/render/commandline.h"

#include "tools/render/audiofile.h"

const char kUsageText[] =
    "Usage: qz-deess [options] INPUT OUTPUT\n"
    "       qz-deess --demo [--out-dir DIR] [options]\n"
    "       qz-deess --list-params [options]\n"
    "\n"
    "De-esses a WAV, AIFF or FLAC file (mono or stereo) through the QZ DeEsser KR4T-3\n"
    "plug-in, exactly as a host would play it, and prints what it did.\n"
    "\n"
    "Settings (unset ones keep the plug-in's defaults, or the preset's):\n"
    "  --threshold DB     level where reduction starts, 0 to -60 (default 0)\n"
    "  --range DB         how hard it reduces, 0 to -46 (default -23)\n"
    "  --frequency HZ     side-chain filter frequency, 800 to 16000 (default 5600)\n"
    "  --mode hpf|bpf     side-chain filter: high-pass or band-pass (default hpf)\n"
    "  --listen           output the side-chain signal instead, to find the frequency\n"
    "  --master DB        output level, -20 to +20 (default 0)\n"
    "  --bypass           pass the audio through unchanged\n"
    "  --preset FILE.prg  start from a preset file; the options above apply on top\n"
    "  (--listen and --bypass also take =on or =off)\n"
    "\n"
    "Output:\n"
    "  --format FMT       file type and/or sample format of OUTPUT: wav, aiff, flac,\n"
    "                     pcm16, pcm24, pcm32, float, double, e.g. flac:pcm24\n"
    "                     (default: the input's, or the type OUTPUT's name ends in)\n"
    "  --plot FILE.png    draw the input and output levels and the gain reduction\n"
    "  --force            replace existing output files (never the input)\n"
    "  --out-dir DIR      where --demo writes its files (made if missing; default:\n"
    "                     the current folder)\n"
    "  -q, --quiet        no progress bar and no summary\n"
    "\n"
    "Other:\n"
    "  --list-params      show the nine parameters, their ranges and current values\n"
    "  --demo             de-ess a sibilant test signal made on the spot\n"
    "  -h, --help         show this help\n"
    "  --version          show the version\n"
    "\n"
    "Examples:\n"
    "  qz-deess --threshold -40 --range -40 --frequency 6500 --mode bpf \\\n"
    "           vocal.wav vocal-deessed.wav\n"
    "  qz-deess --preset Soft.prg --master -1 take3.flac take3-deessed.flac\n"
    "  qz-deess --listen --frequency 7000 vocal.wav sidechain.wav\n"
    "  qz-deess --demo --plot demo.png\n"
    "\n"
    "The output is written to a temporary file and renamed into place when complete,\n"
    "so a failure or Ctrl-C never leaves a partial file. Exit status: 0 on success,\n"
    "1 when a file cannot be processed, 2 for a command-line error.\n";

namespace {
// Options that take a value, as "--opt VALUE" or "--opt=VALUE".
bool takesValue(const std::string& name) {
    return findUnitOption(name) || name == "--mode" || name == "--preset" || name == "--plot" ||
           name == "--format" || name == "--out-dir";
}
}  // namespace

bool parseCommandLine(int argc, const char* const* argv, CommandLine& cl, std::string& error) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            cl.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg, value;
        bool hasValue = false;
        const std::size_t eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        if (takesValue(name) && !hasValue) {
            if (i + 1 >= argc) {
                error = name + " needs a value (see --help)";
                return false;
            }
            value = argv[++i];
            hasValue = true;
        }

        float n = 0.0f;
        if (const UnitOption* unit = findUnitOption(name)) {
            if (!parseUnitValue(*unit, value, n, error)) return false;
            cl.settings.set(unit->index, n);
        } else if (name == "--mode") {
            if (!parseFilterMode(value, n, error)) return false;
            cl.settings.set(kParamFilterMode, n);
        } else if (name == "--listen" || name == "--bypass") {
            n = 1.0f;
            if (hasValue && !parseSwitch(name, value, n, error)) return false;
            cl.settings.set(name == "--listen" ? kParamListen : kParamBypass, n);
        } else if (name == "--preset") {
            cl.presetPath = value;
        } else if (name == "--plot") {
            cl.plotPath = value;
        } else if (name == "--format") {
            if (!checkFormatOption(value, error)) return false;
            cl.format = value;
        } else if (name == "--out-dir") {
            cl.outDir = value;
        } else if (hasValue) {
            error = "option " + name + " takes no value (see --help)";
            return false;
        } else if (name == "--force") {
            cl.force = true;
        } else if (name == "-q" || name == "--quiet") {
            cl.quiet = true;
        } else if (name == "--demo") {
            cl.demo = true;
        } else if (name == "--list-params") {
            cl.listParams = true;
        } else if (name == "-h" || name == "--help") {
            cl.help = true;
        } else if (name == "--version") {
            cl.version = true;
        } else {
            error = "unknown option '" + arg + "' (see --help)";
            return false;
        }
    }
    if (cl.help || cl.version) return true;
    if (cl.demo && cl.listParams) {
        error = "--demo and --list-params cannot be used together";
        return false;
    }
    if (cl.demo || cl.listParams) {
        if (!cl.files.empty()) {
            error = std::string(cl.demo ? "--demo" : "--list-params") +
                    " takes no files (unexpected '" + cl.files[0] + "')";
            return false;
        }
    } else if (cl.files.size() != 2) {
        error = cl.files.empty() ? "no input and output files given (see --help)"
                : cl.files.size() == 1
                    ? "no output file given after '" + cl.files[0] + "' (see --help)"
                    : "too many files: expected INPUT OUTPUT, got '" + cl.files[2] + "' as well";
        return false;
    }
    if (!cl.outDir.empty() && !cl.demo) {
        error = "--out-dir is for --demo; give OUTPUT's folder in its name";
        return false;
    }
    if (cl.listParams && (!cl.plotPath.empty() || !cl.format.empty())) {
        error = "--list-params writes no files; --plot and --format do not apply";
        return false;
    }
    return true;
}
