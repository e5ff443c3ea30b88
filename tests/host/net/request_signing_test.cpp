/*
 * Checks request signing without a network, from the hash, HMAC, date and URL helpers up to the
 * whole header value, the datagram tag and the validity of the settings. The tests of the header
 * value mostly fill a Request, call Sign and compare the text with a fixed value or with that of a
 * second Request, so a single changed input shows whether it counts. Sign builds its input anew on
 * each call, so a Request may be altered and signed again. Fields cuts the text apart where just
 * one part of it matters.
 */
#include "host/net/request_signing.h"

#include <gtest/gtest.h>

#include <string>

using namespace NetLib;

namespace {

SigningSettings TestSettings() {
  return {"vorlan-dev-signing-secret-NOT-FOR-PRODUCTION-0123456789abcdef", "vorlan-http-k1", "vorlan-udp-k1"};
}

// Gives a view, not a copy: the string has to outlive the use of the span.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Inputs of one signature with defaults for a plain POST, so a test sets just what it is about.
// User id 0 and time 0 are signed like other values; the time then reads 19700101T000000Z.
struct Request {
  std::string method = "POST";
  std::string url = "https://api.example.test/api/checkupdate";
  HeaderMap headers;
  HeaderMap retryHeaders;
  // Keeps retryHeaders out of the signature until set, so one Request can be signed both as a
  // first attempt and as a retry.
  bool retry = false;
  std::string body;
  std::uint64_t userId = 0;
  std::int64_t serverTime = 0;
  std::optional<std::string> addition;

  std::string Sign() const {
    HttpSignatureInput input;
    input.method = method;
    input.url = url;
    input.headers = &headers;
    // A null pointer stands for a first attempt, which has no retry headers.
    input.retryHeaders = retry ? &retryHeaders : nullptr;
    input.body = Bytes(body);
    input.userId = userId;
    input.serverTime = serverTime;
    input.addition = addition;
    return HttpSignature(input, TestSettings());
  }
};

// Fields of a header value: algorithm;date;names;SIGNED-PAYLOAD;signature[;addition]
std::vector<std::string> Fields(const std::string& value) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t end = value.find(';', start);
    // For the last field end is npos, and npos - start still exceeds what remains, so substr takes
    // the rest. Empty fields are kept, which holds the signature at index 4 even when no header
    // names are signed.
    fields.push_back(value.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return fields;
}

}  // namespace

TEST(RequestSigning, Primitives) {
  EXPECT_EQ(Hex(Sha256({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string key = "key";
  // RFC 4231-style well-known value for HMAC-SHA256("key", "The quick brown fox jumps over the lazy dog").
  EXPECT_EQ(Hex(HmacSha256(Bytes(key), "The quick brown fox jumps over the lazy dog")),
            "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
}

TEST(RequestSigning, DateFormat) {
  EXPECT_EQ(FormatSignDate(0), "19700101T000000Z");
  // Epoch seconds are written as UTC, whatever the time zone of the host.
  EXPECT_EQ(FormatSignDate(1700000000), "20231114T221320Z");
  EXPECT_EQ(FormatSignDate(951782400), "20000229T000000Z");  // leap day
}

TEST(RequestSigning, UrlParts) {
  struct Case {
    const char* url;
    const char* path;
    const char* query;
  };
  // Host and port are left out, all trailing slashes go, and percent escapes stay as written. A
  // bare "?" gives the same empty query as no "?" at all.
  const Case cases[] = {
      {"https://h.test/api/checkupdate", "/api/checkupdate", ""},
      {"https://h.test/api/checkupdate/", "/api/checkupdate", ""},
      {"https://h.test/api/checkupdate//", "/api/checkupdate", ""},
      {"https://h.test", "", ""},
      {"https://h.test/", "", ""},
      {"http://h.test:8080/a%20b/c?a=1&b=2", "/a%20b/c", "a=1&b=2"},
      {"http://h.test/p?", "/p", ""},
  };
  for (const Case& c : cases) {
    SignedUrlParts parts = SplitUrlForSigning(c.url);
    EXPECT_EQ(parts.path, c.path) << c.url;
    EXPECT_EQ(parts.query, c.query) << c.url;
  }
}

// The expected values in this file were computed independently with Python's hmac and hashlib.
TEST(RequestSigning, KnownSignature) {
  Request req;
  req.url = "https://api.example.test/api/checkupdate/?a=1&b=2";
  req.headers.Set("Content-Type", "application/octet-stream");
  // The semicolon in this value cannot upset the field layout, because the header text carries the
  // signed names but not their values.
  req.headers.Set("Vorlan-Client", "3.23.1;app(0)");
  req.body = R"({"userid":0,"version":"3.23.1","folder_version":"3.23.1","channel":1})";
  req.userId = 42;
  req.serverTime = 1700000000;
  EXPECT_EQ(req.Sign(), "HMAC-SHA256;20231114T221320Z;content-type,vorlan-client;SIGNED-PAYLOAD;cfb4ceca07f182374f14303fd7aa858d73c4270de83b194e8244de5b4c1a66fb");
}

TEST(RequestSigning, TrailingSlashAndEmptyQueryDoNotChangeTheSignature) {
  Request a;
  Request b;
  b.url = a.url + "/";
  Request c;
  c.url = a.url + "?";
  EXPECT_EQ(a.Sign(), b.Sign());
  EXPECT_EQ(a.Sign(), c.Sign());
  Request d;
  // The counterpart to the two equal cases: a query with content does change the signature.
  d.url = a.url + "?x=1";
  EXPECT_NE(a.Sign(), d.Sign());
}

TEST(RequestSigning, ExcludedHeadersAreNeverSigned) {
  Request plain;
  Request withExcluded;
  withExcluded.headers.Set("Content-Length", "12");
  // Mixed case here shows that the exclusion ignores case. The Signature header has to be among
  // the excluded names, since it cannot cover its own value.
  withExcluded.headers.Set("ACCEPT-ENCODING", "gzip");
  withExcluded.headers.Set("signature", "old");
  withExcluded.headers.Set("Transfer-Encoding", "chunked");
  EXPECT_EQ(Fields(withExcluded.Sign())[2], "");
  EXPECT_EQ(plain.Sign(), withExcluded.Sign());
}

TEST(RequestSigning, HeadersAreSignedAsTheyGoOnTheWire) {
  // Names differing only in case are one header (the later value replaces the earlier in place).
  Request twice;
  twice.headers.Set("X-Token", "first");
  twice.headers.Set("x-token", "second");
  Request once;
  once.headers.Set("x-token", "second");
  EXPECT_EQ(twice.headers.size(), 1u);
  EXPECT_EQ(Fields(twice.Sign())[2], "x-token");
  EXPECT_EQ(twice.Sign(), once.Sign());

  // Blanks around a value are not part of it; a value of nothing sends no line and is unsigned,
  // and as a retry header it also hides the stored value of its name.
  Request padded;
  padded.headers.Set("X-Token", " \tsecond  ");
  padded.headers.Set("X-Null", std::nullopt);
  EXPECT_EQ(padded.Sign(), once.Sign());
  Request hidden;
  hidden.headers.Set("X-Token", "second");
  hidden.headers.Set("X-Gone", "v");
  hidden.retryHeaders.Set("x-gone", std::nullopt);
  hidden.retry = true;
  EXPECT_EQ(hidden.Sign(), once.Sign());
}

TEST(RequestSigning, EmptyBodyIsTheEmptyDigestWithLengthZero) {
  Request empty;
  Request oneByte;
  oneByte.body.assign(1, 'x');
  EXPECT_NE(empty.Sign(), oneByte.Sign());
  // With no headers the names field is empty, hence the two semicolons in a row after the date.
  EXPECT_EQ(empty.Sign(), "HMAC-SHA256;19700101T000000Z;;SIGNED-PAYLOAD;b5ce4e496c9d5ae496802fd40836663322d480885550523c99eb674577077f73");
}

TEST(RequestSigning, AdditionIsSignedAndAppended) {
  Request none;
  Request empty;
  empty.addition = "";
  Request set;
  set.addition = "extra";
  // An empty addition counts as none: the signature is the same and no sixth field is added.
  EXPECT_EQ(none.Sign(), empty.Sign());
  EXPECT_EQ(Fields(none.Sign()).size(), 5u);
  auto fields = Fields(set.Sign());
  ASSERT_EQ(fields.size(), 6u);
  EXPECT_EQ(fields[5], "extra");
  // Shows that the addition is part of the signed text and not merely appended to the result.
  EXPECT_NE(fields[4], Fields(none.Sign())[4]);
  EXPECT_EQ(set.Sign(), "HMAC-SHA256;19700101T000000Z;;SIGNED-PAYLOAD;e877536e461ef2d20769b75ac71ae8e73babccaec734439cd961e3cc23225349;extra");
}

TEST(RequestSigning, RetryHeadersComeFirstAndOverrideStoredValues) {
  Request retry;
  retry.headers.Set("A", "1");
  retry.headers.Set("B", "2");
  retry.retryHeaders.Set("B", "3");
  retry.retryHeaders.Set("C", "4");
  retry.retry = true;
  // Retry names come first in their own order, then the stored names not overridden: B and C, then
  // A, with the stored B=2 dropped.
  EXPECT_EQ(Fields(retry.Sign())[2], "b,c,a");

  Request same;  // the lines a server rebuilds from names b,c,a with the overriding values
  same.headers.Set("b", "3");
  same.headers.Set("c", "4");
  same.headers.Set("a", "1");
  EXPECT_EQ(retry.Sign(), same.Sign());

  retry.retry = false;
  EXPECT_EQ(Fields(retry.Sign())[2], "a,b");
}

TEST(RequestSigning, UserIdAndLabelKeyTheChain) {
  Request a;
  Request b;
  b.userId = 1;
  EXPECT_NE(Fields(a.Sign())[4], Fields(b.Sign())[4]);
  // No header map is set, so this input also has HttpSignature work without one. The two calls
  // differ in the label alone.
  HttpSignatureInput input;
  input.method = "POST";
  input.url = a.url;
  SigningSettings other = TestSettings();
  other.httpKeyLabel = "vorlan-http-k2";
  EXPECT_NE(HttpSignature(input, TestSettings()), HttpSignature(input, other));
}

TEST(RequestSigning, DatagramTag) {
  const std::string datagram = "0123456789";
  auto tag = DatagramTag(Bytes(datagram), 7, 2, TestSettings());
  // The tag is 16 bytes, 32 hex digits, half the length of an HMAC-SHA256 result.
  EXPECT_EQ(Hex(tag), "d36f93848916c9876766ebc7ca10bda1");
}

TEST(RequestSigning, SettingsValidation) {
  EXPECT_TRUE(TestSettings().Valid());
  SigningSettings shortSecret = TestSettings();
  // One character less has to make the settings invalid, so a longer test secret could break this
  // check.
  shortSecret.secret.pop_back();
  EXPECT_FALSE(shortSecret.Valid());
  SigningSettings blank = TestSettings();
  // Overwrites a character instead of adding one, so the length stays valid and the blank alone
  // causes the refusal.
  blank.secret[3] = ' ';
  EXPECT_FALSE(blank.Valid());
}
