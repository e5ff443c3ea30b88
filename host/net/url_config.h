#pragma once
// The base URLs of every service tag for the current build and selected server.
//
// Host names are settings ([net.urls] of the configuration); the tags, their order, the
// aliases ("OP" is "DA" in production, "HT" is "S3") and the rules of test builds are fixed here.
#include <string>
#include <string_view>
#include <vector>

#include "host/net/network_client.h"

namespace vorlan {
class Config;
}

namespace NetLib {

struct UrlSettings {
  UrlTable production;  // "BL-UDP", "BL", "S3", "SO", "DA", "AC" (net.urls.production)
  std::string testDomain;     // net.urls.test_domain
  std::string stagingApi;     // net.urls.staging_api
  std::string testHotfixCdn;  // net.urls.test_hotfix_cdn
  std::string testSignOn;     // net.urls.test_sign_on
  std::string testAnalytics;  // net.urls.test_analytics
  std::string testControl;    // net.urls.test_control
  UrlTable overrides;         // net.urls.override: replaces a tag's list when present

  static UrlSettings FromConfig(const vorlan::Config& config);
};

// The eight tags in their fixed order.
const std::vector<std::string>& ServiceTags();

// The table for a production build (testMode false) or a test build with selected server s.
UrlTable BuildUrlConfig(const UrlSettings& settings, bool testMode, std::string_view selectedServer);

// Test builds: the "BL-UDP" and "BL" base URLs of a selected server (the run-time switch rule,
// without the staging special case for "BL").
std::string TestUdpUrl(const UrlSettings& settings, std::string_view selectedServer);
std::string TestApiUrl(const UrlSettings& settings, std::string_view selectedServer);

// The list of a tag; null when the tag is missing.
const std::vector<std::string>* FindUrls(const UrlTable& table, std::string_view tag);
std::vector<std::string>* FindUrls(UrlTable& table, std::string_view tag);

}  // namespace NetLib
