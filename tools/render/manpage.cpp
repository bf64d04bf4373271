// qz-deess(1), written from the same table as --help.
#include <cctype>
#include <string>

#include "tools/render/usage.h"

namespace {

// Command-line text: every hyphen is a minus sign, so it can be typed as shown.
std::string code(const std::string& text) {
    // "--out-dir" comes out as "\-\-out\-dir". A backslash becomes \e, which prints one, where a
    // bare backslash would start an escape sequence.
    std::string out;
    for (const char c : text) {
        if (c == '-')
            out += "\\-";
        else if (c == '\\')
            out += "\\e";
        else
            out += c;
    }
    return out;
}

// Running text: a hyphen that starts a word (an option, a negative number) is
// a minus sign; one inside a word ("high-pass") stays a hyphen.
std::string prose(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The first character counts as following a space, so a leading hyphen becomes a minus
        // sign. In "a -6 dB high-pass" only the hyphen before the 6 is changed.
        const char before = i ? text[i - 1] : ' ';
        if (c == '-' && !std::isalnum(static_cast<unsigned char>(before)))
            out += "\\-";
        else if (c == '\\')
            out += "\\e";
        else
            out += c;
    }
    // A line starting with a control character would be taken as a request.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// The font escapes go on after code() has run, or their own backslashes would be turned into \e.
// The closing \fR returns to roman, not to the font before, so these calls can't be nested.
std::string bold(const std::string& text) {
    return "\\fB" + code(text) + "\\fR";
}
std::string italic(const std::string& text) {
    return "\\fI" + code(text) + "\\fR";
}

// "[--out-dir DIR]" -> brackets plain, options bold, placeholders italic.
std::string synopsisWord(const std::string& word) {
    // Words arrive split at spaces, so a bracket may open in one and close in another:
    // "[--out-dir" gives the core "--out-dir", and "DIR]" gives "DIR". Each loop stops at the
    // other's index, so a word of brackets alone leaves an empty core.
    std::size_t begin = 0, end = word.size();
    while (begin < end && word[begin] == '[') ++begin;
    while (end > begin && word[end - 1] == ']') --end;
    const std::string core = word.substr(begin, end - begin);
    const std::string marked = !core.empty() && core[0] == '-' ? bold(core) : italic(core);
    return word.substr(0, begin) + marked + word.substr(end);
}

std::string optionNames(const std::string& names) {
    std::string out;
    std::size_t pos = 0;
    // The last name sets comma to the size and pos two past it, which ends the loop. For "-h,
    // --help" (10 characters) pos goes 0, 4, 12. The separators are added outside bold(), so they
    // stay roman.
    while (pos <= names.size()) {
        std::size_t comma = names.find(", ", pos);
        if (comma == std::string::npos) comma = names.size();
        if (!out.empty()) out += ", ";
        out += bold(names.substr(pos, comma - pos));
        pos = comma + 2;
    }
    return out;
}

std::string upper(std::string text) {
    // toupper is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string manualPage(const std::string& version, const std::string& date) {
    const Usage& u = usage();
    const std::string program = u.program;
    std::string page;
    page += ".\\\" Made from the --help text of " + program + " at build time.\n";
    // The quotes keep a date or version containing spaces as one argument of .TH.
    page += ".TH " + code(upper(program)) + " 1 \"" + date + "\" \"" + code(program) + " " +
            version + "\" \"User Commands\"\n";
    // Tools that index manual pages look for the form "name \- summary" on this line.
    page += ".SH NAME\n" + code(program) + " \\- " + prose(u.summary) + "\n";

    page += ".SH SYNOPSIS\n";
    for (std::size_t i = 0; i < u.synopsis.size(); ++i) {
        // Without .br the formatter would fill the forms of the command into one paragraph.
        if (i) page += ".br\n";
        page += bold(program);
        const std::string line = u.synopsis[i];
        std::size_t pos = 0;
        while (pos < line.size()) {
            std::size_t space = line.find(' ', pos);
            if (space == std::string::npos) space = line.size();
            page += " " + synopsisWord(line.substr(pos, space - pos));
            pos = space + 1;
        }
        page += "\n";
    }

    page += ".SH DESCRIPTION\n" + prose(u.description) + "\n";
    page += ".PP\n" + prose(u.notes) + "\n";

    page += ".SH OPTIONS\n";
    for (const UsageGroup& group : u.groups) {
        page += ".SS " + std::string(group.title) + "\n";
        // An empty string means there is no introduction. The test reads the first character, so
        // the pointer must not be null; argument and note follow the same rule.
        if (*group.intro) page += "(" + prose(group.intro) + ")\n";
        for (const UsageOption& option : group.options) {
            // .TP takes the next line as the tag and what follows as the indented body, so names
            // and argument must share one line and the help must start a new one.
            page += ".TP\n" + optionNames(option.names);
            if (*option.argument) page += " " + italic(option.argument);
            page += "\n" + prose(option.help) + "\n";
        }
        if (*group.note) page += ".PP\n(" + prose(group.note) + ")\n";
    }

    // Filling is off from here to .fi, so each command keeps its own line.
    page += ".SH EXAMPLES\n.nf\n";
    // Lines a continuation up under the first argument: a program name of 8 letters gives 9
    // spaces.
    const std::string indent(program.size() + 1, ' ');
    for (const UsageExample& example : u.examples) {
        page += code(program + " " + example.command) + "\n";
        if (*example.continuation) page += indent + code(example.continuation) + "\n";
    }
    page += ".fi\n";

    page += ".SH \"JSON REPORT\"\n" + prose(u.reportIntro) + "\n";
    for (const auto& key : u.reportKeys)
        page += ".TP\n" + bold(key.first) + "\n" + prose(key.second) + "\n";
    page += ".SH \"EXIT STATUS\"\n" + prose(u.exitStatus) + "\n";
    return page;
}
