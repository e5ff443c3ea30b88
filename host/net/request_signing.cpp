/*
 * Turns a request into proof that its sender holds the shared secret: a text value for HTTP, 16
 * bytes for a datagram. For HTTP, the method, split URL, chosen header lines and body hash form
 * one canonical text; its hash goes into a second text with the date and header names, and a key
 * derived step by step from the settings signs that. The caller passes the settings in, and the
 * only state kept between calls is the mutex-guarded slot behind Current and SetCurrent. A
 * verifier must rebuild the same bytes, so order, separators and letter case cannot change on one
 * side alone.
 */
#include "host/net/request_signing.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>

#include "engine/core/log.h"
#include "host/common/config.h"

namespace NetLib {

namespace {

constexpr std::string_view kAlgorithm = "HMAC-SHA256";
constexpr std::string_view kPayloadMark = "SIGNED-PAYLOAD";

std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// An empty optional means nothing was loaded yet; invalid settings still count as loaded, so the
// config is not read again for them.
struct SettingsSlot {
  std::mutex mutex;
  std::optional<SigningSettings> settings;
};

SettingsSlot& Slot() {
  static SettingsSlot slot;
  return slot;
}

// Signed header lines and the list of their names (step one of the canonical form), over what
// goes on the wire: a header whose value is nothing sends no line and is not signed (nor is a later
// entry of its name, which it replaces on the wire), and values
// are signed without the blanks around them that receivers strip.
void AppendSignedHeaders(const HeaderMap& map, std::set<std::string>& excluded, std::string& lines,
                         std::string& names) {
  for (const auto& [name, value] : map) {
    std::string lower = Lower(name);
    // The set serves as skip list and as record of names already met. Both calls from
    // HttpSignature share it, so a retry header wins over an ordinary one whose name differs only
    // in case.
    if (!excluded.insert(lower).second) continue;
    const std::optional<std::string_view> wire = WireValue(value);
    if (!wire) continue;  // still excluded: a later entry of this name is replaced by this one
    // Lines and names grow together, so the name list gives the order of the lines: X-A with value
    // 1 adds "x-a:1" plus a newline, and "x-a".
    lines += lower;
    lines += ':';
    lines += *wire;
    lines += '\n';
    if (!names.empty()) names += ',';
    names += lower;
  }
}

}  // namespace

SigningSettings SigningSettings::FromConfig(const vorlan::Config& config) {
  return {config.GetString("net.signing_secret"), config.GetString("net.http_key_label"),
          config.GetString("net.udp_key_label")};
}

bool SigningSettings::Valid() const {
  auto printable = [](const std::string& text) {
    for (char c : text) {
      // Bytes above 127 fail on either side: they are negative where char is signed and greater
      // than '~' where it is not.
      if (c <= ' ' || c > '~') return false;
    }
    return true;
  };
  return secret.size() == 61 && printable(secret) && httpKeyLabel.size() == 14 && udpKeyLabel.size() == 13;
}

const SigningSettings& SigningSettings::Current() {
  auto& slot = Slot();
  std::lock_guard lock(slot.mutex);
  // Loading under the lock keeps two first callers from both reading the config and logging. Later
  // config changes stay unseen until SetCurrent.
  if (!slot.settings) {
    slot.settings = FromConfig(vorlan::Config::Current());
    if (!slot.settings->Valid()) {
      engine::Log::Error(
          "[NetLib]signing settings net.signing_secret (61), net.http_key_label (14) or net.udp_key_label (13) "
          "are missing or of the wrong length");
    }
  }
  return *slot.settings;
}

void SigningSettings::SetCurrent(SigningSettings settings) {
  auto& slot = Slot();
  std::lock_guard lock(slot.mutex);
  slot.settings = std::move(settings);
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // High half first, so 0xAF gives "af". Lower case matters because this text is itself hashed
    // and signed.
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return out;
}

Digest Sha256(std::span<const std::uint8_t> bytes) {
  Digest digest{};
  unsigned int length = 0;
  // Empty input still yields a real hash, so a request without a body contributes 64 hex digits
  // like any other.
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

Digest HmacSha256(std::span<const std::uint8_t> key, std::string_view text) {
  Digest digest{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), digest.data(), &length);
  return digest;
}

std::string FormatSignDate(std::int64_t serverTime) {
  using namespace std::chrono;
  const sys_seconds stamp{seconds{serverTime}};
  // floor rounds towards the past, which keeps the time of day from going negative: 90061 gives
  // 19700102T010101Z, and -1 gives 19691231T235959Z.
  const sys_days day = floor<days>(stamp);
  const year_month_day date{day};
  const hh_mm_ss time{stamp - day};
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

SignedUrlParts SplitUrlForSigning(std::string_view url) {
  SignedUrlParts parts;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  if (!handle) return parts;
  const std::string text(url);
  // CURLU_PATH_AS_IS keeps dot segments such as "/a/../b" from being collapsed, and the other flag
  // admits schemes curl itself does not handle.
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return parts;
  }
  char* path = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_PATH, &path, 0) == CURLUE_OK && path != nullptr) {
    parts.path = path;
    curl_free(path);
  }
  while (!parts.path.empty() && parts.path.back() == '/') parts.path.pop_back();
  char* query = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_QUERY, &query, 0) == CURLUE_OK && query != nullptr) {
    parts.query = query;
    curl_free(query);
  }
  return parts;
}

std::string HttpSignature(const HttpSignatureInput& input, const SigningSettings& settings) {
  // Names must be lower case here to match. "signature" is in the list because the value cannot
  // cover itself.
  std::set<std::string> excluded{"content-length", "transfer-encoding", "accept-encoding", "signature"};
  std::string headerLines;
  std::string names;
  if (input.retryHeaders != nullptr) AppendSignedHeaders(*input.retryHeaders, excluded, headerLines, names);
  if (input.headers != nullptr) AppendSignedHeaders(*input.headers, excluded, headerLines, names);

  const SignedUrlParts url = SplitUrlForSigning(input.url);
  std::string canonical;
  // 72 covers three newlines and 64 hash digits, with 5 to spare; a wrong estimate only costs a
  // reallocation.
  canonical.reserve(input.method.size() + url.path.size() + url.query.size() + headerLines.size() + 72);
  canonical.append(input.method).append("\n");
  canonical.append(url.path).append("\n");
  canonical.append(url.query).append("\n");
  // Each header line brings its own newline, so the hash follows directly, and without headers it
  // stands right after the query line.
  canonical.append(headerLines);
  canonical.append(Hex(Sha256(input.body)));

  const std::string date = FormatSignDate(input.serverTime);
  // An absent addition and an empty one sign alike: the signed text keeps an empty line for it,
  // while the header value has five fields instead of six.
  const std::string addition = input.addition.value_or(std::string());
  const std::string toSign = fmt::format("{}\n{}\n{}\n{}\n{}\n{}", kAlgorithm, date, names, kPayloadMark, addition,
                                         Hex(Sha256(BytesOf(canonical))));

  // Each digest keys the next step, so another user id or body length gives a different signing
  // key. Numbers enter as decimal text: user 7 with a 12-byte body feeds in "7", then "12".
  const Digest k1 = HmacSha256(BytesOf(settings.secret), std::to_string(input.userId));
  const Digest k2 = HmacSha256(k1, std::to_string(input.body.size()));
  const Digest k3 = HmacSha256(k2, settings.httpKeyLabel);
  const std::string signature = Hex(HmacSha256(k3, toSign));

  std::string value = fmt::format("{};{};{};{};{}", kAlgorithm, date, names, kPayloadMark, signature);
  if (!addition.empty()) value.append(";").append(addition);
  return value;
}

std::array<std::uint8_t, 16> DatagramTag(std::span<const std::uint8_t> datagram, std::uint64_t userId,
                                         std::int32_t bodyLength, const SigningSettings& settings) {
  // The parts are joined without separators: user 7 and length 12 put "712" between secret and
  // label. bodyLength comes from the caller and is not taken from datagram.size().
  const std::string suffix = settings.secret + std::to_string(userId) + std::to_string(bodyLength) + settings.udpKeyLabel;
  std::array<std::uint8_t, 16> tag{};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned int length = 0;
  EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr);
  // Two updates hash like one joined buffer, which spares copying the datagram.
  EVP_DigestUpdate(context.get(), datagram.data(), datagram.size());
  EVP_DigestUpdate(context.get(), suffix.data(), suffix.size());
  EVP_DigestFinal_ex(context.get(), tag.data(), &length);
  return tag;
}

}  // namespace NetLib
