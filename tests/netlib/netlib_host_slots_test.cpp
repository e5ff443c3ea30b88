// Requests beyond the per-host connection cap wait for a connection without using up their time limit.
// Takes about six seconds, so it is a program of its own that ctest runs beside the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/netlib/netlib_test_support.h"

namespace netlib_test {
namespace {

TEST(NetlibHostSlotsTest, RequestsWaitingForAConnectionDoNotTimeOut) {
  constexpr int kRequests = 20;  // 16 under way at once, 4 waiting for one of them
  LoopbackHttpServer server;
  server.server().Get("/three-seconds", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(3s);  // the slow server under test
    res.set_content("slow", "text/plain");
  });
  server.Start();
  ASSERT_TRUE(netlib_startup());

  std::vector<std::unique_ptr<RecordedHttp>> requests;
  for (int i = 0; i < kRequests; ++i) {
    requests.push_back(std::make_unique<RecordedHttp>(server.base() + "/three-seconds", 5000, 0));
    ASSERT_TRUE(netlib_perform_http_request(requests.back()->handle));
  }
  const bool all = PumpUntil(
      [&] { return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->recorder.finishes() > 0; }); },
      20s);
  int succeeded = 0;
  for (auto& request : requests) {
    succeeded += request->recorder.result() == NETLIB_SUCCEEDED && request->recorder.Body() == "slow";
  }
  requests.clear();
  netlib_shutdown();
  netlib_handle_response();
  server.Stop();
  ASSERT_TRUE(all);
  EXPECT_EQ(succeeded, kRequests);
}

}  // namespace
}  // namespace netlib_test
