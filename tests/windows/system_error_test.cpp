// Operating-system errors as code and message, under Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/system_error.h"

namespace {

TEST(SystemError, CarriesTheSystemsMessageOnOneLine) {
    const platform::SystemError error = platform::system_error(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(error.code, 2);
    ASSERT_FALSE(error.message.empty());
    // The message must be a single line with no trailing space, so that to_string can append the
    // code in parentheses directly after it.
    EXPECT_EQ(error.message.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(error.message.back(), ' ');
    EXPECT_EQ(platform::to_string(error), error.message + " (os error 2)");
}

TEST(SystemError, LastErrorIsTheThreadsLastError) {
    // Set just before the call, so that nothing in between can overwrite this thread's last error.
    SetLastError(ERROR_ACCESS_DENIED);
    const platform::SystemError error = platform::last_system_error();
    EXPECT_EQ(error.code, 5);
    EXPECT_EQ(error.message, platform::system_error(ERROR_ACCESS_DENIED).message);
    EXPECT_NE(error.message, platform::system_error(ERROR_FILE_NOT_FOUND).message);
}

TEST(SystemError, CodeWithoutMessage) {
    // The system has no text for this code, so the fixed fallback is used. to_string then prints
    // the code in decimal: 0x1FFFFFF0 is 536870896.
    const platform::SystemError error = platform::system_error(0x1FFF'FFF0);
    EXPECT_EQ(error.message, "unknown error");
    EXPECT_EQ(platform::to_string(error), "unknown error (os error 536870896)");
}

}  // namespace
