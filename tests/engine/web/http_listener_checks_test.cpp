// The listener's request checks as tables: ".." segments of decoded paths, and the Host values
// that name this listener (DNS rebinding sends a foreign name with our port).
#include <gtest/gtest.h>

#include "engine/web/listener_checks.h"

namespace {

using namespace engine::web::listener_checks;

// A segment counts only when it is exactly two dots between slashes or at an end of the path, so
// "/a..b" and "/..." pass. A backslash does not separate segments, which makes "/a\\..\\b" one
// harmless name.
TEST(HttpListenerChecks, ParentSegments) {
  struct Case {
    const char* path;
    bool parent;
  };
  const Case cases[] = {{"/", false},       {"/a/b", false},   {"/..", true},     {"/a/../b", true}, {"..", true},
                        {"/a/..", true},    {"/a..b", false},  {"/...", false},   {"/a/.b/", false}, {"//../", true},
                        {"/a\\..\\b", false}};
  for (const Case& c : cases) EXPECT_EQ(HasParentSegment(c.path), c.parent) << c.path;
}

TEST(HttpListenerChecks, OwnHost) {
  struct Case {
    const char* host;
    const char* local;
    int port;
    bool own;
  };
  const Case cases[] = {
      {"127.0.0.1:9000", "127.0.0.1", 9000, true},  {"LocalHost:9000", "127.0.0.1", 9000, true},
      {"[::1]:9000", "::1", 9000, true},            {"192.168.1.5:9000", "192.168.1.5", 9000, true},
      {"[fe80::1]:9000", "fe80::1", 9000, true},    {"rebound.example:9000", "127.0.0.1", 9000, false},
      {"127.0.0.1:9001", "127.0.0.1", 9000, false}, {"127.0.0.1", "127.0.0.1", 9000, false},
      {"127.0.0.1", "127.0.0.1", 80, true},         {"127.0.0.1:", "127.0.0.1", 9000, false},
      {"127.0.0.1:9000x", "127.0.0.1", 9000, false}, {"[::1", "::1", 9000, false},
      {"[::1]x", "::1", 9000, false},               {"192.168.1.6:9000", "192.168.1.5", 9000, false},
      {"", "127.0.0.1", 9000, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOwnHost(c.host, c.local, c.port), c.own) << c.host << " on " << c.local;
}

}  // namespace
