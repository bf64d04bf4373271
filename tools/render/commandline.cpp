/*
 * Reads the arguments into a CommandLine in two stages. The loop first splits each option from its
 * value, checks the value by itself and stores it; the tests after the loop then judge the
 * combination, which needs the whole line to be known. There the files get their meaning, as
 * inputs only or as INPUT OUTPUT, and cl.batch is set, on which the later tests depend. The first
 * problem found ends the parse with a message in error, and cl may then be partly filled.
 */
#include "tools/render/commandline.h"

#include "tools/render/audiofile.h"

namespace {
// Options that take a value, as "--opt VALUE" or "--opt=VALUE".
bool takesValue(const std::string& name) {
    // An option missing here does not take the next argument as its value, so a new option with a
    // value must be added both here and in the chain below.
    return findUnitOption(name) || name == "--mode" || name == "--preset" || name == "--plot" ||
           name == "--format" || name == "--out-dir" || name == "-o" || name == "--suffix" ||
           name == "--jobs" || name == "-j" || name == "--json" || name == "--raw-format" ||
           name == "--target-reduction";
}
}  // namespace

bool parseCommandLine(int argc, const char* const* argv, CommandLine& cl, std::string& error) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" is shorter than two characters and so counts as a file name, meaning standard
        // input or output. After "--" even names that start with '-' are files.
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
        // The split is at the first '=', so "--suffix=a=b" gives the value "a=b". Short options
        // are not split.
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
            // The next argument is taken whatever it looks like, which lets a negative number such
            // as -30 be a value.
            value = argv[++i];
            hasValue = true;
        }

        float n = 0.0f;
        // Tested ahead of the unit options, which would hand the word "auto" to parseUnitValue.
        if (name == "--frequency" && value == "auto") {
            cl.frequencyAuto = true;
        } else if (name == "--target-reduction") {
            double db = 0;
            if (!parseNumber(value, db) || db <= 0.0 || db > 46.0) {
                error = "--target-reduction '" + value +
                        "': expected the average reduction in dB, above 0 and up to 46";
                return false;
            }
            cl.targetReductionDb = db;
        } else if (const UnitOption* unit = findUnitOption(name)) {
            if (!parseUnitValue(*unit, value, n, error)) return false;
            cl.settings.set(unit->index, n);
        } else if (name == "--mode") {
            if (!parseFilterMode(value, n, error)) return false;
            cl.settings.set(kParamFilterMode, n);
        } else if (name == "--listen" || name == "--bypass") {
            n = 1.0f;
            // The bare option means on. A value is read only from the '=' form: in "--listen off"
            // the word "off" is taken as a file name.
            if (hasValue && !parseSwitch(name, value, n, error)) return false;
            cl.settings.set(name == "--listen" ? kParamListen : kParamBypass, n);
        } else if (name == "--preset") {
            cl.presetPath = value;
        } else if (name == "--plot") {
            cl.plotPath = value;
        } else if (name == "--format") {
            if (!checkFormatOption(value, error)) return false;
            cl.format = value;
        } else if (name == "--out-dir" || name == "-o") {
            // An empty outDir means further down that no folder was given, so an empty name cannot
            // be let through.
            if (value.empty()) {
                error = name + " needs a folder name";
                return false;
            }
            cl.outDir = value;
        } else if (name == "--suffix") {
            // The suffix is joined into the output's path, where a '/' would move the file to
            // another folder.
            if (value.find('/') != std::string::npos) {
                error = "--suffix '" + value + "': a suffix cannot hold '/'";
                return false;
            }
            cl.suffix = value;
        } else if (name == "--jobs" || name == "-j") {
            double jobs = 0;
            // The range is tested before the cast, so int(jobs) cannot overflow. 2.5 is refused
            // because int(2.5) is 2.
            if (!parseNumber(value, jobs) || jobs < 1 || jobs > 256 || jobs != int(jobs)) {
                error = name + " '" + value + "': expected a whole number of workers, 1 to 256";
                return false;
            }
            cl.jobs = int(jobs);
        } else if (name == "--json") {
            cl.jsonPath = value;
        } else if (name == "--raw-format") {
            // Parsed here only to report a bad value early. The text is kept, and run() parses it
            // again for the job.
            SF_INFO raw;
            if (!parseRawFormat(value, raw, error)) return false;
            cl.rawFormat = value;
        } else if (hasValue) {
            // Options that take a value were matched above, so "--force=yes" ends here. This must
            // stay ahead of the plain flags, which do not look at hasValue.
            error = "option " + name + " takes no value (see --help)";
            return false;
        } else if (name == "--force") {
            cl.force = true;
        } else if (name == "--recursive" || name == "-r") {
            cl.recursive = true;
        } else if (name == "--dither") {
            cl.dither = true;
        } else if (name == "--analyze") {
            cl.analyze = true;
        } else if (name == "-q" || name == "--quiet") {
            cl.quiet = true;
        } else if (name == "--demo") {
            cl.demo = true;
        } else if (name == "--list-params") {
            cl.listParams = true;
        } else if (name == "--list-presets") {
            cl.listPresets = true;
        } else if (name == "-h" || name == "--help") {
            cl.help = true;
        } else if (name == "--version") {
            cl.version = true;
        } else {
            error = "unknown option '" + arg + "' (see --help)";
            return false;
        }
    }
    // Help and version skip the tests of combinations, but an error inside the loop has already
    // returned.
    if (cl.help || cl.version) return true;
    if (cl.listPresets) {
        if (!cl.files.empty() || cl.demo || cl.listParams) {
            error = "--list-presets takes no files and no other command";
            return false;
        }
        return true;
    }
    if (cl.demo && cl.listParams) {
        error = "--demo and --list-params cannot be used together";
        return false;
    }
    // Tested before outDir, because for --demo the folder is where the demo files go and does not
    // make a batch.
    if (cl.demo || cl.listParams) {
        if (!cl.files.empty()) {
            error = std::string(cl.demo ? "--demo" : "--list-params") +
                    " takes no files (unexpected '" + cl.files[0] + "')";
            return false;
        }
    } else if (!cl.outDir.empty()) {
        // With a folder given, even two files are both inputs, also under --analyze.
        cl.batch = true;
        if (cl.files.empty()) {
            error = "no input files given (see --help)";
            return false;
        }
        if (!cl.plotPath.empty()) {
            error = "--plot draws one file; it does not apply with -o DIR";
            return false;
        }
    } else if (cl.analyze) {
        if (cl.files.empty()) {
            error = "no input files given (see --help)";
            return false;
        }
        // One file to analyse takes the single-file path in run(); two or more go through the
        // batch.
        cl.batch = cl.files.size() > 1;
    } else if (cl.files.size() != 2) {
        error = cl.files.empty() ? "no input and output files given (see --help)"
                : cl.files.size() == 1
                    ? "no output file given after '" + cl.files[0] + "' (see --help)"
                    : "more than one input needs -o DIR (the folder to write them into); got '" +
                          cl.files[2] + "' as a third file";
        return false;
    }
    if (!cl.suffix.empty() && !cl.batch) {
        error = "--suffix names the outputs of -o DIR; give OUTPUT's name instead";
        return false;
    }
    if (cl.recursive && !cl.batch) {
        error = "--recursive is for folders given as inputs with -o DIR";
        return false;
    }
    if (cl.targetReductionDb || cl.frequencyAuto) {
        // Comparing addresses picks out the first file, the input of a single run. "in.wav -"
        // passes, since its '-' is the output; in a batch a '-' anywhere is an input.
        for (const std::string& f : cl.files)
            if (f == "-" && (&f == &cl.files[0] || cl.batch)) {
                error =
                    std::string(cl.targetReductionDb ? "--target-reduction" : "--frequency auto") +
                    " reads the input more than once; give a file, not '-'";
                return false;
            }
        // The preset has not been loaded yet, so a threshold held in it is not considered here.
        if (cl.targetReductionDb && cl.settings.values[kParamThreshold]) {
            error = "--target-reduction chooses the threshold; leave out --threshold";
            return false;
        }
    }
    if (cl.batch) {
        for (const std::string& f : cl.files)
            if (f == "-") {
                error = "'-' (standard input) is one file: give it as INPUT OUTPUT, not with -o";
                return false;
            }
    }
    // In a single run files[1] is the output, so the audio and the report would be mixed in one
    // stream.
    if (cl.jsonPath == "-" && cl.files.size() == 2 && !cl.batch && cl.files[1] == "-") {
        error = "--json - and OUTPUT - would both use standard output";
        return false;
    }
    if ((cl.demo || cl.listParams) && !cl.jsonPath.empty()) {
        error = "--json reports rendered files; it does not apply to --demo or --list-params";
        return false;
    }
    if (cl.listParams && (!cl.plotPath.empty() || !cl.format.empty())) {
        error = "--list-params writes no files; --plot and --format do not apply";
        return false;
    }
    return true;
}
