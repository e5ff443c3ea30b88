// Log lines, the log mask, and the parsing of response lines.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <mutex>

#include "netlib/src/channel_table.h"
#include "netlib/src/header_line.h"
#include "netlib/src/log_output.h"
#include "tests/netlib/netlib_test_support.h"

namespace netlib_test {
namespace {

// Checks netlib's internal helpers by value, then sends one real request through the public C
// interface to see the same line format reach a host callback. SplitTabs cuts log lines for these
// tests and keeps empty fields, so a count of four means exactly three tabs. The earlier tests
// build their own inputs and objects, while the last one changes library-wide state and so has to
// hook, start, shut down and unhook in that order.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t end = line.find('\t', start);
    // Without a further tab, end is npos and substr clamps the huge count to the rest of the line.
    // A trailing tab leaves start equal to the size, which substr accepts: "a\t" gives "a" and "".
    fields.push_back(line.substr(start, end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

TEST(NetlibLogLine, HasFourFieldsAndJsonContentWhateverTheTexts) {
  // The url holds a tab, a newline and a quote, which must survive as JSON escapes. The id is the
  // largest uint64_t, so a detour through a signed or floating type would show.
  std::string content = netlib::FormatLogContent(
      "retry", {{"url", "http://a/\tb\nc\"d"}, {"id", uint64_t{18446744073709551615ull}}, {"code", int32_t{-1}}});
  std::string line = netlib::FormatLogLine(NETLIB_LOG_REQUEST, NETLIB_LOG_WARN, 1700000000123, content);
  std::vector<std::string> fields = SplitTabs(line);
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0], "Request");
  EXPECT_EQ(fields[1], "Warn");
  EXPECT_EQ(fields[2], "1700000000123");
  EXPECT_EQ(line.find('\n'), std::string::npos);
  rapidjson::Document json;
  json.Parse(fields[3].c_str());
  ASSERT_TRUE(json.IsObject());
  EXPECT_STREQ(json["event"].GetString(), "retry");
  EXPECT_STREQ(json["url"].GetString(), "http://a/\tb\nc\"d");
  EXPECT_EQ(json["id"].GetUint64(), 18446744073709551615ull);
  EXPECT_EQ(json["code"].GetInt(), -1);
}

TEST(NetlibLogLine, RawContentCannotAddFields) {
  // This content skips FormatLogContent, so FormatLogLine itself has to deal with the tab and
  // newline. A tab let through would make five fields.
  std::string line = netlib::FormatLogLine(NETLIB_LOG_STATE, NETLIB_LOG_INFO, 0, "a\tb\nc");
  EXPECT_EQ(SplitTabs(line).size(), 4u);
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(NetlibLogMask, NamesSelectTypesAndTheLowestLevel) {
  netlib::LogOutput output;
  int lines = 0;
  output.SetOutput(&lines, [](void* context, const char*, int32_t) { ++*static_cast<int*>(context); });
  EXPECT_TRUE(output.SetMask("Request", "Warn"));
  EXPECT_TRUE(output.Enabled(NETLIB_LOG_REQUEST, NETLIB_LOG_WARN));
  EXPECT_TRUE(output.Enabled(NETLIB_LOG_REQUEST, NETLIB_LOG_FATAL));
  EXPECT_FALSE(output.Enabled(NETLIB_LOG_REQUEST, NETLIB_LOG_INFO));
  EXPECT_FALSE(output.Enabled(NETLIB_LOG_STATE, NETLIB_LOG_ERROR));
  EXPECT_TRUE(output.SetMask("Request|State", "Debug"));
  EXPECT_TRUE(output.Enabled(NETLIB_LOG_STATE, NETLIB_LOG_DEBUG));
  EXPECT_FALSE(output.Enabled(NETLIB_LOG_DOMAIN, NETLIB_LOG_FATAL));
  EXPECT_TRUE(output.SetMask("All", "Error"));
  EXPECT_TRUE(output.Enabled(NETLIB_LOG_DOMAIN, NETLIB_LOG_ERROR));
  // A mask with one bad name is refused as a whole: had "Request" been applied here without its
  // level, the Domain check below would fail.
  EXPECT_FALSE(output.SetMask("Requests", "Warn"));
  EXPECT_FALSE(output.SetMask("Request", "Warning"));
  EXPECT_TRUE(output.Enabled(NETLIB_LOG_DOMAIN, NETLIB_LOG_ERROR));  // unchanged by the refused masks
  output.Write(NETLIB_LOG_DOMAIN, NETLIB_LOG_ERROR, "e", {});
  output.Write(NETLIB_LOG_DOMAIN, NETLIB_LOG_INFO, "filtered", {});
  EXPECT_EQ(lines, 1);
}

TEST(NetlibResponseLines, StatusLines) {
  struct Case {
    const char* line;
    int status;  // 0: not a status line
    const char* reason;
  };
  // The rows cover a missing reason, extra blanks around one, and status codes of two and four
  // digits, which are refused.
  const Case cases[] = {
      {"HTTP/1.1 200 OK", 200, "OK"},
      {"HTTP/1.1 416 Range Not Satisfiable", 416, "Range Not Satisfiable"},
      {"HTTP/2 204", 204, ""},
      {"HTTP/1.0 404  Not Found ", 404, "Not Found"},
      {"HTTP/1.1 20 OK", 0, ""},
      {"HTTP/1.1 2000 OK", 0, ""},
      {"HTTP/1.1", 0, ""},
      {"Content-Type: text/plain", 0, ""},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto parsed = netlib::ParseStatusLine(c.line);
    // Skipping here keeps the checks below from dereferencing an empty optional.
    if (c.status == 0) {
      EXPECT_FALSE(parsed.has_value());
      continue;
    }
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->status, c.status);
    EXPECT_EQ(parsed->reason, c.reason);
  }
  EXPECT_EQ(netlib::TrimLineEnd("X: 1\r\n"), "X: 1");
}

TEST(NetlibResponseLines, HeaderNamesOfRequestLines) {
  EXPECT_EQ(netlib::HeaderLineName("X-A: 1"), "X-A");
  EXPECT_EQ(netlib::HeaderLineName("X-Empty;"), "X-Empty");
  EXPECT_EQ(netlib::HeaderLineName(" Drop :"), "Drop");
  EXPECT_TRUE(netlib::EqualsIgnoreCase("content-TYPE", "Content-Type"));
  EXPECT_FALSE(netlib::EqualsIgnoreCase("Content-Type", "Content-Typ"));
}

TEST(NetlibChannels, RoutesMatchWholeBaseUrls) {
  netlib::ChannelTable table;
  table.Load("https://a.test", {"https://a.test", "https://b.test", "https://c.test:8443"});
  netlib::ChannelRoute route = table.RouteFor("https://b.test/api/x?q=1");
  ASSERT_FALSE(route.Empty());
  EXPECT_EQ(route.key, "https://a.test");
  // Attempt 0 keeps the request's own base, and later attempts walk the loaded list and wrap
  // round: b is at index 1, so attempt 1 gives c and attempt 2 gives a.
  EXPECT_EQ(route.UrlForAttempt("https://b.test/api/x?q=1", 0), "https://b.test/api/x?q=1");
  EXPECT_EQ(route.UrlForAttempt("https://b.test/api/x?q=1", 1), "https://c.test:8443/api/x?q=1");
  EXPECT_EQ(route.UrlForAttempt("https://b.test/api/x?q=1", 2), "https://a.test/api/x?q=1");
  EXPECT_TRUE(table.RouteFor("https://a.testing/x").Empty());
  EXPECT_TRUE(table.RouteFor("https://c.test:84430/x").Empty());
  EXPECT_FALSE(table.RouteFor("https://c.test:8443").Empty());
}

// Log lines of real requests reach the callback, filtered by the mask the host sets.
TEST(NetlibLogOutput, RetryLinesReachTheCallbackUnderTheHostMask) {
  struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
  } sink;
  netlib_set_log_output_callback(&sink, [](void* context, const char* text, int32_t length) {
    auto& self = *static_cast<Lines*>(context);
    std::lock_guard lock(self.mutex);
    self.lines.emplace_back(text, length);
  });
  ASSERT_TRUE(netlib_set_log_output_mask("Request", "Warn"));
  ASSERT_TRUE(netlib_startup());
  {
    // The inner scope releases the request before shutdown, and the request is destroyed before
    // the port it targets.
    RefusingPort refusing;
    RecordedHttp request(refusing.base() + "/secret?token=abc", 2000, 1);
    ASSERT_TRUE(request.PerformAndWait());
  }
  netlib_shutdown();
  // The library holds a pointer to sink, a local, so it is unhooked before sink goes away.
  netlib_set_log_output_callback(nullptr, nullptr);
  std::lock_guard lock(sink.mutex);
  ASSERT_EQ(sink.lines.size(), 2u);  // one retry (Warn), one failed finish (Error); no Info or Debug
  std::vector<std::string> retry = SplitTabs(sink.lines[0]);
  ASSERT_EQ(retry.size(), 4u);
  EXPECT_EQ(retry[0], "Request");
  EXPECT_EQ(retry[1], "Warn");
  rapidjson::Document json;
  json.Parse(retry[3].c_str());
  ASSERT_TRUE(json.IsObject());
  EXPECT_STREQ(json["event"].GetString(), "retry");
  EXPECT_EQ(sink.lines[0].find("token"), std::string::npos);  // queries stay out of the log
  EXPECT_EQ(SplitTabs(sink.lines[1])[1], "Error");
}

}  // namespace
}  // namespace netlib_test
