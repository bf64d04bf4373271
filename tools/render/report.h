// The machine-readable report of a run (--json): one object per file, with
// stable key names that the manual page lists.
#pragma once

#include <string>
#include <vector>

#include "tools/render/batch.h"

constexpr int kReportSchemaVersion = 1;

// {"schema": 1, "program": ..., "files": [ ... ]}
std::string jsonReport(const std::vector<FileResult>& results, const std::string& version);

// The keys of each file's object, documented in the manual page.
extern const char* const kReportFileKeys[];
