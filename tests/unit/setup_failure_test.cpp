#include "lib/setup_failure.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SetupFailure, ShowsTheCodeInOptionalNotation) {
  using veltrisca::setup_failure_text;
  using veltrisca::shell::Terminated;
  EXPECT_EQ(setup_failure_text(Terminated{1, std::nullopt}), "setup a esuat (cod Some(1))");
  EXPECT_EQ(setup_failure_text(Terminated{255, std::nullopt}), "setup a esuat (cod Some(255))");
  EXPECT_EQ(setup_failure_text(Terminated{-1, std::nullopt}), "setup a esuat (cod Some(-1))");
  // A status of 2^31 or more arrives as its signed 32-bit value.
  EXPECT_EQ(setup_failure_text(Terminated{static_cast<std::int32_t>(0xC0000005u), std::nullopt}),
            "setup a esuat (cod Some(-1073741819))");
  EXPECT_EQ(setup_failure_text(Terminated{std::nullopt, 9}), "setup a esuat (cod None)");
}

}  // namespace
