/*
 * Builds the table that maps each service tag to its list of base URLs. FromConfig reads host
 * names into UrlSettings, and BuildUrlConfig turns those settings, the build mode and the selected
 * server name into a table. Production copies configured lists, while test mode derives addresses
 * from the server name unless staging or prod calls for configured ones. Overrides go in last, so
 * they win over both modes. The tables are plain ordered lists searched from the front by
 * FindUrls.
 */
#include "host/net/url_config.h"

#include <charconv>

#include "engine/core/log.h"
#include "host/common/config.h"

namespace NetLib {

namespace {

constexpr int kTestUdpPortBase = 3100;
constexpr std::string_view kDefaultUdpPort = "7756";
constexpr std::string_view kDefaultApiPort = "7784";

bool IsStagingOrProd(std::string_view s) { return s == "staging" || s == "prod"; }
bool IsVorlanServer(std::string_view s) { return s.starts_with("vorlan"); }

// The integer of the third hyphen-separated part of a server name ("vorlan-test-07" gives 7).
std::optional<int> ThirdPartNumber(std::string_view s) {
  std::size_t start = 0;
  for (int part = 0; part < 2; ++part) {
    const std::size_t hyphen = s.find('-', start);
    if (hyphen == std::string_view::npos) return std::nullopt;
    start = hyphen + 1;
  }
  // The third part may be the last one. find then gives npos, which min brings down to the length
  // of the name. With "vorlan-eu-12-b" the part ends at the third hyphen and gives 12.
  const std::size_t end = std::min(s.find('-', start), s.size());
  const std::string_view digits = s.substr(start, end - start);
  int value = 0;
  auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars stops at the first character that is no digit, so the check on last refuses "7a"
  // instead of taking it as 7. An empty part or a number too large for int also gives nullopt.
  if (error != std::errc() || last != digits.data() + digits.size() || digits.empty() || value < 0) {
    return std::nullopt;
  }
  return value;
}

std::vector<std::string> ProductionList(const UrlSettings& settings, std::string_view tag) {
  const std::vector<std::string>* urls = FindUrls(settings.production, tag);
  // A tag missing from the settings gives an empty list, so BuildUrlConfig still adds an entry for
  // it.
  return urls != nullptr ? *urls : std::vector<std::string>{};
}

}  // namespace

const std::vector<std::string>& ServiceTags() {
  static const std::vector<std::string> tags{"BL-UDP", "BL", "S3", "SO", "DA", "AC", "OP", "HT"};
  return tags;
}

const std::vector<std::string>* FindUrls(const UrlTable& table, std::string_view tag) {
  for (const auto& [name, urls] : table) {
    if (name == tag) return &urls;
  }
  return nullptr;
}

std::vector<std::string>* FindUrls(UrlTable& table, std::string_view tag) {
  // Casting const away is valid here because the caller passed a table it may change.
  return const_cast<std::vector<std::string>*>(FindUrls(static_cast<const UrlTable&>(table), tag));
}

UrlSettings UrlSettings::FromConfig(const vorlan::Config& config) {
  UrlSettings settings;
  // "OP" and "HT" are not read, since BuildUrlConfig derives them from other entries.
  for (std::string_view tag : {"BL-UDP", "BL", "S3", "SO", "DA", "AC"}) {
    settings.production.emplace_back(std::string(tag),
                                     config.GetStrings(std::string("net.urls.production.") + std::string(tag)));
  }
  settings.testDomain = config.GetString("net.urls.test_domain");
  settings.stagingApi = config.GetString("net.urls.staging_api");
  settings.testHotfixCdn = config.GetString("net.urls.test_hotfix_cdn");
  settings.testSignOn = config.GetString("net.urls.test_sign_on");
  settings.testAnalytics = config.GetString("net.urls.test_analytics");
  settings.testControl = config.GetString("net.urls.test_control");
  for (const std::string& tag : ServiceTags()) {
    const std::string path = "net.urls.override." + tag;
    // Only tags present in the configuration get an entry.
    if (config.Has(path)) settings.overrides.emplace_back(tag, config.GetStrings(path));
  }
  return settings;
}

std::string TestUdpUrl(const UrlSettings& settings, std::string_view s) {
  if (!IsVorlanServer(s)) return "udp://" + std::string(s) + ":" + std::string(kDefaultUdpPort);
  const std::optional<int> number = ThirdPartNumber(s);
  if (!number) {
    engine::Log::Warning("[NetLib]selected server " + std::string(s) +
                         " has no number as its third part; BL-UDP uses port " + std::string(kDefaultUdpPort));
  }
  // "vorlan-test-07" gives 3100 + 7, so port 3107.
  const std::string port = number ? std::to_string(kTestUdpPortBase + *number) : std::string(kDefaultUdpPort);
  return "udp://" + std::string(s) + "." + settings.testDomain + ":" + port;
}

std::string TestApiUrl(const UrlSettings& settings, std::string_view s) {
  if (IsVorlanServer(s)) return "https://" + std::string(s) + "." + settings.testDomain;
  return "http://" + std::string(s) + ":" + std::string(kDefaultApiPort);
}

UrlTable BuildUrlConfig(const UrlSettings& settings, bool testMode, std::string_view s) {
  UrlTable table;
  if (!testMode) {
    for (std::string_view tag : {"BL-UDP", "BL", "S3", "SO", "DA", "AC"}) {
      table.emplace_back(std::string(tag), ProductionList(settings, tag));
    }
    table.emplace_back("OP", ProductionList(settings, "DA"));
    table.emplace_back("HT", ProductionList(settings, "S3"));
  } else {
    const bool staging = IsStagingOrProd(s);
    auto productionOr = [&](std::string_view tag, const std::string& testUrl) {
      return staging ? ProductionList(settings, tag) : std::vector<std::string>{testUrl};
    };
    table.emplace_back("BL-UDP", std::vector<std::string>{TestUdpUrl(settings, s)});
    table.emplace_back("BL", std::vector<std::string>{staging ? settings.stagingApi : TestApiUrl(settings, s)});
    table.emplace_back("S3", productionOr("S3", settings.testHotfixCdn));
    table.emplace_back("SO", productionOr("SO", settings.testSignOn));
    table.emplace_back("DA", productionOr("DA", settings.testAnalytics));
    table.emplace_back("AC", ProductionList(settings, "AC"));
    table.emplace_back("OP", std::vector<std::string>{settings.testControl});
    // "S3" must already be in the table, because the result of FindUrls is used without a null
    // check.
    table.emplace_back("HT", *FindUrls(table, "S3"));
  }
  // "HT" and "OP" are filled before this loop, so overriding "S3" leaves "HT" with the earlier
  // list. An empty override list changes nothing.
  for (const auto& [tag, urls] : settings.overrides) {
    std::vector<std::string>* target = FindUrls(table, tag);
    if (target != nullptr && !urls.empty()) *target = urls;
  }
  return table;
}

}  // namespace NetLib
