#include "shell/bridge/args.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using veltrisca::shell::Args;
using nlohmann::json;

TEST(Args, ReadsEachKindAndNamesTheWrongArgument) {
  const json call = {{"text", "a"}, {"flag", true}, {"x", 1.5}, {"n", -3}, {"big", 1ull << 40},
                     {"nothing", nullptr}, {"list", {1, 2}}, {"object", {{"k", 1}}}};
  const Args args(call);
  EXPECT_EQ(args.get<std::string>("text").value(), "a");
  EXPECT_TRUE(args.get<bool>("flag").value());
  EXPECT_EQ(args.get<double>("x").value(), 1.5);
  EXPECT_EQ(args.get<int>("n").value(), -3);
  EXPECT_EQ(args.get<std::uint64_t>("big").value(), 1ull << 40);
  EXPECT_TRUE(args.get<Args>("object").has_value());
  EXPECT_EQ(args.get_or<std::string>("nothing", "fallback").value(), "fallback");
  EXPECT_EQ(args.get_or<int>("absent", 7).value(), 7);

  const struct {
    veltrisca::shell::Read<int> got;
    std::string error;
  } failures[] = {
      {args.get<int>("text"), "invalid argument text: expected an integer"},
      {args.get<int>("x"), "invalid argument x: expected an integer"},
      {args.get<int>("big"), "invalid argument big: expected an integer"},
      {args.get<int>("absent"), "missing argument absent"},
      {args.get<int>("nothing"), "missing argument nothing"},
      {args.get_or<int>("list", 0), "invalid argument list: expected an integer"},
  };
  for (const auto& f : failures) {
    ASSERT_FALSE(f.got.has_value()) << f.error;
    EXPECT_EQ(f.got.error(), f.error);
  }
  EXPECT_EQ(args.get<std::uint64_t>("n").error(),
            "invalid argument n: expected a non-negative integer");
  EXPECT_EQ(args.get<std::string>("flag").error(), "invalid argument flag: expected a string");
}

TEST(Args, SomethingOtherThanAnObjectHasNoMembers) {
  for (const json& value : {json(nullptr), json(3), json("text"), json::array({1})}) {
    const Args args(value);
    EXPECT_FALSE(args.has("0"));
    EXPECT_EQ(args.get<int>("x").error(), "missing argument x");
  }
}

}  // namespace
