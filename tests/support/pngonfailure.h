// For GoogleTest tests: writes the pixels a test saw as a PNG under the test
// output folder when the test has failed by the end of the guard's scope.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/gui/offscreen/headlesswindow.h"
#include "support/testoutput.h"

namespace qzgui {

class PngOnFailure {
public:
    PngOnFailure(const HeadlessWindow& window, std::string name)
        : window(window), name(std::move(name)) {}
    ~PngOnFailure() {
        if (!::testing::Test::HasFailure()) return;
        const std::string path = testOutputPath(name + ".png");
        if (window.writePng(path)) std::cerr << "frame written to " << path << "\n";
    }

private:
    const HeadlessWindow& window;
    std::string name;
};

}  // namespace qzgui
