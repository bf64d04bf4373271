// The help table against the parser: every option the help names is one the
// command line takes, in the form the help shows.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/render/commandline.h"
#include "tools/render/usage.h"

namespace {

// Cuts a help entry at each ", ", so "-a, --bc" yields "-a" and "--bc". The last piece has no
// comma after it; comma then becomes the string's length, and pos moves past the end and stops the
// loop.
std::vector<std::string> names(const UsageOption& option) {
    std::vector<std::string> out;
    std::string all = option.names;
    for (std::size_t pos = 0; pos <= all.size();) {
        std::size_t comma = all.find(", ", pos);
        if (comma == std::string::npos) comma = all.size();
        out.push_back(all.substr(pos, comma - pos));
        pos = comma + 2;
    }
    return out;
}

}  // namespace

TEST(Usage, EveryOptionInTheHelpIsOneTheParserTakes) {
    for (const UsageGroup& group : usage().groups)
        for (const UsageOption& option : group.options)
            for (const std::string& name : names(option)) {
                SCOPED_TRACE(name);
                std::vector<const char*> argv = {"qz-deess", name.c_str()};
                // A non-empty argument text marks an option that takes a value, so one is passed;
                // without it the parser would read the file name as the value.
                if (*option.argument) argv.push_back("1");
                argv.push_back("in.wav");
                argv.push_back("out.wav");
                CommandLine cl;
                std::string error;
                parseCommandLine(static_cast<int>(argv.size()), argv.data(), cl, error);
                // The return value is left alone and just three wordings are ruled out: an option
                // may refuse "1" as a value and still exist in the form shown.
                EXPECT_EQ(error.find("unknown option"), std::string::npos) << error;
                EXPECT_EQ(error.find("takes no value"), std::string::npos) << error;
                EXPECT_EQ(error.find("needs a value"), std::string::npos) << error;
            }
}

TEST(Usage, HelpFitsEightyColumns) {
    std::istringstream lines(usageText());
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
}
