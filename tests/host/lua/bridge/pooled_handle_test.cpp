// Pooled objects cross as checked handles; objects handed over for keeps belong to Lua.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/lua/bridge/bridge.h"
#include "host/net/use_counter.h"

namespace {

using vorlan::lua::LuaEnv;

struct Job {
  int value = 0;
  NetLib::UseCounter Uses;
  std::weak_ptr<const std::uint64_t> UseWatch() const { return Uses.Watch(); }
  int Value() const { return value; }
};

// A pool of one object, which it hands out again after each release, and can delete.
struct JobPool {
  static std::unique_ptr<Job>& Slot() {
    static std::unique_ptr<Job> job;
    return job;
  }
  static Job* Take() {
    if (!Slot()) Slot() = std::make_unique<Job>();
    Slot()->value += 1;
    return Slot().get();
  }
  static void Give(Job* job) { job->Uses.End(); }
};

struct Kept {
  static int alive;
  Kept() { ++alive; }
  ~Kept() { --alive; }
  int Answer() const { return 42; }
  static std::unique_ptr<Kept> Make() { return std::make_unique<Kept>(); }
};
int Kept::alive = 0;

TEST(PooledHandleTest, ReleasedReusedOrDeletedObjectsReadAsNull) {
  LuaEnv env;
  env.Class<Job>("Job").Method<&Job::Value>("Value").StaticMethod<&JobPool::Take>("Take").StaticMethod<&JobPool::Give>(
      "Give");
  env.DoString("first = Job.Take()", "=test");
  EXPECT_EQ(env.Load("return first:Value()", "=test").Call<int>(), 1);
  env.DoString("Job.Give(first); second = Job.Take()", "=test");
  // The same object serves a new use: the old handle must not reach it.
  EXPECT_TRUE(env.Load("return IsNull(first) and not IsNull(second)", "=test").Call<bool>());
  EXPECT_EQ(env.Load("return second:Value()", "=test").Call<int>(), 2);
  EXPECT_FALSE(env.Load("return pcall(function() return first:Value() end)", "=test").Call<bool>());
  EXPECT_FALSE(env.Load("return first == second", "=test").Call<bool>());
  JobPool::Slot().reset();  // deleted while Lua still holds a handle
  EXPECT_TRUE(env.Load("return IsNull(second)", "=test").Call<bool>());
  EXPECT_FALSE(env.Load("return pcall(function() return second:Value() end)", "=test").Call<bool>());
}

TEST(PooledHandleTest, UniquePtrResultsBelongToLua) {
  {
    LuaEnv env;
    env.Class<Kept>("Kept").Method<&Kept::Answer>("Answer").StaticMethod<&Kept::Make>("Make");
    EXPECT_EQ(env.Load("local k = Kept.Make(); return k:Answer()", "=test").Call<int>(), 42);
    env.DoString("collectgarbage(); collectgarbage()", "=test");
    EXPECT_EQ(Kept::alive, 0);
    env.DoString("held = Kept.Make()", "=test");
    EXPECT_EQ(Kept::alive, 1);
  }
  EXPECT_EQ(Kept::alive, 0);  // freed with the environment
}

}  // namespace
