#include "shell/modules/resources.hpp"

#include <gtest/gtest.h>

namespace {

using veltrisca::shell::ResourceId;
using veltrisca::shell::ResourceTable;

// Records its own destruction, as a native payload would release its object.
struct Payload {
  std::vector<std::string>* log;
  std::string name;
  Payload(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  Payload(Payload&& other) noexcept : log(std::exchange(other.log, nullptr)), name(other.name) {}
  ~Payload() {
    if (log) log->push_back(name);
  }
};
struct Other {};

TEST(ResourceTable, LooksUpByKindAndKeepsChildrenInOrder) {
  std::vector<std::string> closed;  // outlives the table, whose payloads write to it
  ResourceTable table;
  const ResourceId menu = table.add(Payload(&closed, "menu"), "main");
  const ResourceId a = table.add(Payload(&closed, "a"), "main");
  const ResourceId b = table.add(Payload(&closed, "b"), "main");
  const ResourceId other = table.add(Other{}, "main");
  EXPECT_NE(table.get<Payload>(menu), nullptr);
  EXPECT_EQ(table.get<Other>(menu), nullptr);  // wrong kind
  EXPECT_EQ(table.get<Payload>(other), nullptr);
  EXPECT_EQ(table.get<Payload>(999), nullptr);

  ASSERT_TRUE(table.attach(menu, a, 0));
  ASSERT_TRUE(table.attach(menu, b, 0));
  EXPECT_EQ(table.children(menu), (std::vector<ResourceId>{b, a}));
  EXPECT_FALSE(table.attach(menu, a, 0)) << "an entry sits in one parent at most";
  EXPECT_FALSE(table.attach(a, a, 0));

  // Closing a child takes it out of its parent; closing a parent frees its children.
  EXPECT_TRUE(table.close(b));
  EXPECT_EQ(table.children(menu), (std::vector<ResourceId>{a}));
  EXPECT_TRUE(table.close(menu));
  EXPECT_EQ(table.parent(a), std::nullopt);
  EXPECT_NE(table.get<Payload>(a), nullptr);
  EXPECT_EQ(closed, (std::vector<std::string>{"b", "menu"}));
  EXPECT_FALSE(table.close(menu));
}

TEST(ResourceTable, DropsEverythingAPageHeldAndNothingElse) {
  std::vector<std::string> closed;  // outlives the table, whose payloads write to it
  ResourceTable table;
  const ResourceId mine = table.add(Payload(&closed, "mine"), "main");
  const ResourceId theirs = table.add(Payload(&closed, "theirs"), "other");
  const ResourceId child = table.add(Payload(&closed, "child"), "main");
  ASSERT_TRUE(table.attach(theirs, child, 0));
  table.drop_owner("main");
  EXPECT_FALSE(table.contains(mine));
  EXPECT_FALSE(table.contains(child));
  EXPECT_TRUE(table.children(theirs).empty());
  EXPECT_EQ(closed, (std::vector<std::string>{"mine", "child"}));
  const ResourceId next = table.add(Other{}, "main");
  EXPECT_GT(next, child) << "ids are never reused";
}

}  // namespace
