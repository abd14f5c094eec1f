// The default window icon in a program that has no icon group 32512 (this one has no resources
// at all): absent, quietly.
#include <gtest/gtest.h>

#include "manifest/window_icon.h"

namespace {

TEST(DefaultWindowIcon, AbsentWithoutAnIconResource) {
    EXPECT_FALSE(manifest::read_default_window_icon().has_value());
}

}  // namespace
