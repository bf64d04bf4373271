// Writes the plug-in's Turtle description and its factory preset from the
// port table and the parameter rows, so names, ranges and defaults are
// written once:   qz-lv2-turtle PLUGIN.ttl PRESETS.ttl
#include <cstdio>
#include <string>

#include "lv2identity.h"
#include "platform/lv2/ports.h"
#include "plugin/varekvst.h"

namespace {

// A decimal literal: Turtle reads a number with a point as xsd:decimal.
std::string number(double v) {
    char text[64];
    // Six significant digits: 0.5 gives "0.5" and 20000 gives "20000", which gets its point below.
    // Adding 0.0 turns a negative zero into a plain one, which would otherwise print as "-0".
    std::snprintf(text, sizeof(text), "%.6g", v + 0.0);
    std::string s = text;
    // Text with an exponent, such as "1e-05", stays as it is: ".0" after the exponent would not be
    // a Turtle number.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// Makes a Turtle string literal. A quote or backslash gets a backslash before it, so a"b becomes
// "a\"b"; other bytes pass unchanged. The text must not be null.
std::string quoted(const char* text) {
    std::string s = "\"";
    for (const char* p = text; *p; ++p) {
        if (*p == '"' || *p == '\\') s += '\\';
        s += *p;
    }
    return s + "\"";
}

// Both documents begin with this block, since Turtle wants a prefix declared before its first use.
// A new vocabulary in the functions below needs its line here.
const char kPrefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// Null stands for a parameter with no unit to declare; controlPort then leaves out the units:unit
// line.
const char* unitOf(const ParameterInfo& row) {
    switch (row.unitKind) {
        case kUnitDecibel: return "units:db";
        case kUnitHertz: return "units:hz";
        default: return nullptr;
    }
}

// Gives a bare node with no separator or full stop, as the other port functions do; pluginTurtle
// joins the nodes with commas into one lv2:port list.
std::string audioPort(std::uint32_t index, bool input, const char* symbol, const char* name) {
    return std::string("[\n        a lv2:AudioPort, ") +
           (input ? "lv2:InputPort" : "lv2:OutputPort") + " ;\n        lv2:index " +
           std::to_string(index) + " ;\n        lv2:symbol " + quoted(symbol) +
           " ;\n        lv2:name " + quoted(name) + " ;\n    ]";
}

// Symbol, scale and labels come from the port table; name, unit and curve come from the parameter
// row. Default and range go through the lv2ports functions, so they are stated for the port and
// not copied from the row.
std::string controlPort(std::uint32_t index, const lv2ports::ControlPort& c) {
    const ParameterInfo& row = parameterInfo(c.parameter);
    std::string s = "[\n        a lv2:ControlPort, lv2:InputPort ;\n        lv2:index " +
                    std::to_string(index) + " ;\n        lv2:symbol " + quoted(c.symbol) +
                    " ;\n        lv2:name " + quoted(row.name) + " ;\n        lv2:default " +
                    number(lv2ports::portDefault(c)) + " ;\n        lv2:minimum " +
                    number(lv2ports::portMinimum(c)) + " ;\n        lv2:maximum " +
                    number(lv2ports::portMaximum(c)) + " ;\n";
    if (c.scale == lv2ports::Scale::kToggle) s += "        lv2:portProperty lv2:toggled ;\n";
    if (c.scale == lv2ports::Scale::kPosition) {
        s += "        lv2:portProperty lv2:enumeration, lv2:integer ;\n";
        // The labels end at a null entry. A label's place is its port value: the first gets 0.0,
        // the second 1.0, the third 2.0. Reordering them would change what a stored value selects.
        for (int i = 0; c.labels[i]; ++i)
            s += "        lv2:scalePoint [ rdfs:label " + quoted(c.labels[i]) + " ; rdf:value " +
                 number(i) + " ] ;\n";
    }
    // This tells the host how to space its own control; the port still carries the plain value.
    if (row.curveKind == kCurveLogarithmic) s += "        lv2:portProperty pprops:logarithmic ;\n";
    if (const char* unit = unitOf(row)) s += std::string("        units:unit ") + unit + " ;\n";
    return s + "    ]";
}

// The index is the entry's own, unlike a control port's, which follows from its place in the
// table. An output needs no default, as the plug-in writes it.
std::string meterPort(const lv2ports::MeterPort& m) {
    return "[\n        a lv2:ControlPort, lv2:OutputPort ;\n        lv2:index " +
           std::to_string(m.port) + " ;\n        lv2:symbol " + quoted(m.symbol) +
           " ;\n        lv2:name " + quoted(m.name) +
           " ;\n        lv2:minimum 0.0 ;\n        lv2:maximum 1.0 ;\n    ]";
}

// Patch messages, which hosts without them may leave unconnected.
std::string messagePort(std::uint32_t index, bool input, const char* symbol, const char* name) {
    return std::string("[\n        a atom:AtomPort, ") +
           (input ? "lv2:InputPort" : "lv2:OutputPort") +
           " ;\n        atom:bufferType atom:Sequence ;\n        atom:supports patch:Message ;\n"
           "        lv2:designation lv2:control ;\n        lv2:portProperty lv2:connectionOptional "
           ";\n"
           "        lv2:index " +
           std::to_string(index) + " ;\n        lv2:symbol " + quoted(symbol) +
           " ;\n        lv2:name " + quoted(name) + " ;\n    ]";
}

std::string pluginTurtle() {
    std::string s = kPrefixes;
    s += std::string("<") + kLv2PluginUri + ">\n";
    s += "    a lv2:Plugin, lv2:DynamicsPlugin, doap:Project ;\n";
    s += "    doap:name " + quoted(kEffectName) + " ;\n";
    s += "    doap:maintainer [ foaf:name " + quoted(kVendorName) + " ] ;\n";
    s += "    lv2:minorVersion " + std::to_string(kLv2MinorVersion) + " ;\n";
    s += "    lv2:microVersion " + std::to_string(kLv2MicroVersion) + " ;\n";
    // Listed as optional, not required, so that a host without urid:map may still load the
    // plug-in.
    s += "    lv2:optionalFeature lv2:hardRTCapable, urid:map ;\n";
    s += "    lv2:extensionData state:interface ;\n";
    // Declares the program name as a property that patch:Set may write and patch:Get may ask for.
    // Its type is given under the same URI at the end of the text.
    s += std::string("    patch:writable <") + kLv2ProgramNameUri + "> ;\n";
    s += std::string("    patch:readable <") + kLv2ProgramNameUri + "> ;\n";
    // Opens the single lv2:port list. Later ports start with a comma, and the full stop after the
    // notify port closes the whole plug-in statement, so a new port has to go in before that one.
    s += "    lv2:port " + audioPort(lv2ports::kInLeft, true, "in_l", "Left In");
    s += ", " + audioPort(lv2ports::kInRight, true, "in_r", "Right In");
    s += ", " + audioPort(lv2ports::kOutLeft, false, "out_l", "Left Out");
    s += ", " + audioPort(lv2ports::kOutRight, false, "out_r", "Right Out");
    // First control port plus place in the table is the same sum the UI's parameterPort makes, so
    // both must change together.
    for (std::uint32_t i = 0; i < lv2ports::kControlCount; ++i)
        s += ", " + controlPort(lv2ports::kFirstControl + i, lv2ports::kControls[i]);
    for (const lv2ports::MeterPort& m : lv2ports::kMeters) s += ", " + meterPort(m);
    // The designation is how a host finds the port that reports latency, counted in frames. A
    // range of 0 to 0 declares that there is none.
    s += ", [\n        a lv2:ControlPort, lv2:OutputPort ;\n        lv2:index " +
         std::to_string(lv2ports::kLatency) +
         " ;\n        lv2:symbol \"latency\" ;\n        lv2:name \"Latency\" ;\n"
         "        lv2:designation lv2:latency ;\n        lv2:portProperty lv2:integer, "
         "pprops:notOnGUI ;\n        lv2:minimum 0.0 ;\n        lv2:maximum 0.0 ;\n"
         "        units:unit units:frame ;\n    ]";
    s += ", " + messagePort(lv2ports::kMessagesIn, true, "control", "Control");
    s += ", " + messagePort(lv2ports::kMessagesOut, false, "notify", "Notify") + " .\n";
    // The one value the state and the messages hold beside the ports.
    s += std::string("\n<") + kLv2ProgramNameUri + ">\n";
    s += "    a lv2:Parameter ;\n";
    s += "    rdfs:label \"program name\" ;\n";
    s += "    rdfs:comment \"The name of the settings, as the editor shows it.\" ;\n";
    s += "    rdfs:range atom:String .\n";
    return s;
}

std::string presetTurtle() {
    std::string s = kPrefixes;
    s += std::string("<") + kLv2FactoryPresetUri + ">\n";
    s += "    a pset:Preset ;\n";
    s += std::string("    lv2:appliesTo <") + kLv2PluginUri + "> ;\n";
    s += "    rdfs:label " + quoted(kFactoryProgramName) + " ;\n";
    s += "    lv2:port ";
    // A preset names its ports by symbol, not index. The values come from the same portDefault as
    // lv2:default above, so the preset and the declared defaults agree. Output ports are left out.
    for (std::uint32_t i = 0; i < lv2ports::kControlCount; ++i) {
        const lv2ports::ControlPort& c = lv2ports::kControls[i];
        s += std::string(i ? ", " : "") + "[\n        lv2:symbol " + quoted(c.symbol) +
             " ;\n        pset:value " + number(lv2ports::portDefault(c)) + " ;\n    ]";
    }
    // The name is kept as state under the URI the messages use, since no port can carry a string
    // like this.
    s += " ;\n    state:state [\n        <" + std::string(kLv2ProgramNameUri) + "> " +
         quoted(kFactoryProgramName) + " ;\n    ] .\n";
    return s;
}

bool writeFile(const char* path, const std::string& text) {
    // Binary mode keeps the line ends as "\n" on Windows too. An existing file is emptied here,
    // before the new text is written.
    std::FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::perror(path);
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closing comes first in the test so that the file is closed even after a short write. It also
    // flushes buffered bytes, so a full disk may show up only here.
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "%s: could not write\n", path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qz-lv2-turtle PLUGIN.ttl PRESETS.ttl\n");
        return 2;
    }
    // The second file is not begun when the first fails. The exit status lets a build tell a
    // failed write (1) from wrong arguments (2).
    return writeFile(argv[1], pluginTurtle()) && writeFile(argv[2], presetTurtle()) ? 0 : 1;
}
