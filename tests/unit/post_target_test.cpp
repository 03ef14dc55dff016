#include "shell/seam/post_target.hpp"

#include <gtest/gtest.h>

#include "support/fake_platform.hpp"

namespace veltrisca::shell {
namespace {

// A thread that outlives its backend posts through the target: nothing once the backend cut it.
TEST(PostTarget, PostsReachTheBackendUntilItCutsThem) {
  test::FakePlatform backend;
  const auto target = std::make_shared<PostTarget>(backend);
  int ran = 0;
  EXPECT_TRUE(target->post([&] { ++ran; }));
  target->cut();
  EXPECT_FALSE(target->post([&] { ran += 10; }));
  backend.run_posted();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace veltrisca::shell
