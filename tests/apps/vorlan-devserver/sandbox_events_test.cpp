// vorlan-devserver's sandbox events as the real binary serves them: the numbering a host's
// poll follows, and the refused triggers.
#include <httplib.h>

#include <gtest/gtest.h>

#include "fixtures/devserver_runner.h"
#include "fixtures/engine_fixture.h"

// The steps share one server and build on each other: each expected number and the poll count
// depend on the requests made before it.
TEST(DevserverSandboxEvents, PollsFollowTheNumberingAcrossAReset) {
  vorlan::testing::TempDir dir;
  vorlan::test::DevServerRunner server(dir.path().string());
  ASSERT_TRUE(server.running());
  httplib::Client client("127.0.0.1", server.port());
  // Status and body are joined so one comparison checks both; a request without a response yields
  // text that matches no expectation instead of dereferencing an empty result.
  auto get = [&](const std::string& path) {
    auto r = client.Get(path);
    return r ? std::to_string(r->status) + " " + r->body : std::string("no answer");
  };
  auto post = [&](const std::string& path) {
    auto r = client.Post(path, "", "text/plain");
    return r ? std::to_string(r->status) + " " + r->body : std::string("no answer");
  };
  EXPECT_EQ(get("/sandbox/events"), R"(200 {"next":1,"events":[]})");
  EXPECT_EQ(post("/_control/sandbox/purchase?product=gem_1"), R"(200 {"seq":1})");
  EXPECT_EQ(post("/_control/sandbox/unread?count=3"), R"(200 {"seq":2})");
  // A first poll learns the end only; later ones get what follows their number.
  EXPECT_EQ(get("/sandbox/events"), R"(200 {"next":3,"events":[]})");
  // The bound is exclusive: after=0 returns events 1 and 2, while after=1 returns only 2.
  EXPECT_EQ(get("/sandbox/events?after=0"),
            R"(200 {"next":3,"events":[{"seq":1,"kind":"purchase","product":"gem_1"},{"seq":2,"kind":"unread","count":3}]})");
  EXPECT_EQ(get("/sandbox/events?after=1"), R"(200 {"next":3,"events":[{"seq":2,"kind":"unread","count":3}]})");
  EXPECT_EQ(post("/_control/sandbox/reset"), "200 {}");
  EXPECT_EQ(post("/_control/sandbox/purchase?product=no_ads"), R"(200 {"seq":3})");  // never reused
  // A host that had seen event 2 before the reset still gets event 3, because the numbering went
  // on.
  EXPECT_EQ(get("/sandbox/events?after=2"), R"(200 {"next":4,"events":[{"seq":3,"kind":"purchase","product":"no_ads"}]})");
  // The five event polls above, including the first one without a number and those before the
  // reset.
  EXPECT_EQ(get("/_control/sandbox/polls"), R"(200 {"polls":5})");

  // A missing or empty product, and a count that is missing, negative, followed by a letter or
  // equal to 2^32.
  for (const char* bad : {"/_control/sandbox/purchase", "/_control/sandbox/purchase?product=",
                          "/_control/sandbox/unread", "/_control/sandbox/unread?count=-1",
                          "/_control/sandbox/unread?count=2x", "/_control/sandbox/unread?count=4294967296"})
    EXPECT_EQ(post(bad).substr(0, 3), "400") << bad;
  EXPECT_EQ(get("/sandbox/events?after=x").substr(0, 3), "400");
}
