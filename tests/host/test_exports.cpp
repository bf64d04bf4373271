// The module exports `main` and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/testhost.h"

TEST(HostModule, MainIsTheOnlyExportedSymbol) {
    const std::string command = "nm -D --defined-only '" + TestHost::modulePath() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (name.empty()) continue;
        // Version nodes of the map file are not functions or data.
        if (type == "A") continue;
        symbols.push_back(name);
    }
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0], "main");
}
