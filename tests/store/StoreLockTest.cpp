// The store lock: one writer at a time, a waiting writer is told so, a stuck one gives up.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "TestSupport.h"
#include "platform/Clock.h"
#include "store/StoreLock.h"

namespace varnel {
namespace {

TEST(StoreLock, OneHolderAtATimeAndAWaitingWriterIsTold) {
  test::TempDir dir;
  const auto data = dir.path() / "new" / "data";  // created by the first writer
  VirtualClock clock{{2026, 1, 1, 0, 0, 0, 0}};
  ScopedClock scope(clock);
  auto first = StoreLock::Acquire(data);
  ASSERT_TRUE(std::holds_alternative<StoreLock>(first));
  EXPECT_TRUE(std::filesystem::exists(data / kStoreLockFileName));

  int told = 0;
  const auto busy = StoreLock::Acquire(data, [&told] { ++told; }, 3000, 500);
  ASSERT_TRUE(std::holds_alternative<std::string>(busy));
  EXPECT_EQ(told, 1);
  EXPECT_NE(std::get<std::string>(busy).find("busy for 3 s"), std::string::npos);
  EXPECT_GE(clock.TickMs(), 3000u);  // the wait ran on the program clock

  first = StoreLock::Acquire(dir.path() / "elsewhere");  // the first lock is released
  told = 0;
  auto second = StoreLock::Acquire(data, [&told] { ++told; });
  EXPECT_TRUE(std::holds_alternative<StoreLock>(second));
  EXPECT_EQ(told, 0);
}

TEST(StoreLock, AFolderThatCannotBeMadeIsAnError) {
  test::TempDir dir;
  const auto file = dir.Write("file", "x");
  const auto r = StoreLock::Acquire(file / "data");
  ASSERT_TRUE(std::holds_alternative<std::string>(r));
  EXPECT_NE(std::get<std::string>(r).find("Cannot create the data folder"), std::string::npos);
}

}  // namespace
}  // namespace varnel
