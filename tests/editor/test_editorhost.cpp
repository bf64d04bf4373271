// The editor as a host reaches it through the module's `main`.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/testhost.h"

namespace {

TEST(EditorThroughTheModule, RectangleAndAParentIdThatNamesNoWindow) {
    TestHost host;
    ASSERT_TRUE(host.load());
    EXPECT_TRUE(host.effect()->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    ASSERT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 660);
    EXPECT_EQ(rect->bottom - rect->top, 289);

    // An X11 window id that names no window on the display (or there is no
    // display at all): no editor.
    void* window = reinterpret_cast<void*>(std::uintptr_t{0x3a00007});
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, window), 0);
    host.dispatch(effEditIdle);
    host.setParameter(2, 0.5f);
    host.dispatch(effEditClose);
    EXPECT_EQ(host.getParameter(2), 0.5f);
}

}  // namespace
