// What qz-deess says about itself. One table is the source of both the --help
// text and the manual page, so the two cannot drift apart.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct UsageOption {
    const char* names;     // "--threshold" or "-q, --quiet"
    const char* argument;  // "DB", or "" for a switch
    const char* help;      // one sentence-like phrase, wrapped when printed
};

struct UsageGroup {
    const char* title;  // "Settings"
    const char* intro;  // shown after the title in parentheses, or ""
    std::vector<UsageOption> options;
    const char* note;  // a closing line in parentheses, or ""
};

struct UsageExample {
    const char* command;       // without the leading "qz-deess "
    const char* continuation;  // a second line, or ""
};

struct Usage {
    const char* program;
    const char* summary;  // the manual page's one-line NAME description
    std::vector<const char*> synopsis;
    const char* description;
    std::vector<UsageGroup> groups;
    std::vector<UsageExample> examples;
    const char* notes;
    const char* exitStatus;
    const char* reportIntro;
    std::vector<std::pair<const char*, const char*>> reportKeys;  // key, meaning
};

const Usage& usage();

// What --help prints.
std::string usageText();

// qz-deess(1) in man(7) markup. `date` goes into the page's footer.
std::string manualPage(const std::string& version, const std::string& date);
