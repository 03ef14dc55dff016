#include "shell/system/system_message.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include "shell/system/utf8.hpp"

namespace {

// The system's own wording varies (Windows, Wine, the user's language): checked is its form.
TEST(SystemMessageWindows, IsTheSystemsTextWithoutItsLineBreakAndWithTheNumber) {
  for (const DWORD error : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED},
                            DWORD{ERROR_BAD_EXE_FORMAT}, DWORD{ERROR_DIRECTORY}}) {
    const std::string message = veltrisca::shell::system_message(static_cast<int>(error));
    SCOPED_TRACE(message);
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(veltrisca::is_valid_utf8(message));
    EXPECT_FALSE(message.ends_with('\n') || message.ends_with('\r') || message.ends_with(' '));
    EXPECT_EQ(veltrisca::shell::os_error_text(static_cast<int>(error)),
              message + " (os error " + std::to_string(error) + ")");
  }
}

}  // namespace
