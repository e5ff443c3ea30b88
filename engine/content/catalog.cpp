/*
 * Turns catalog JSON into checked lists of bundles and assets, writes them back as JSON, and holds
 * the MD5 and CRC-32 helpers. Parse works in a fixed order: format, version, bundles, then assets,
 * because an asset's bundle names are looked up among the bundles already accepted. The first
 * problem ends the parse with nullopt and, if the caller passed an error pointer, a reason, so a
 * caller gets a whole catalog or none. The functions share no state beyond the Catalog they fill
 * or read.
 */
#include "engine/content/catalog.h"

#include "engine/content/json_text.h"

#include <openssl/evp.h>
#include <rapidjson/document.h>

#include <utility>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <zlib.h>

#include <cstdio>

namespace engine {
namespace {

void SetError(std::string* error, std::string what) {
  if (error) *error = std::move(what);
}

// An empty string is refused too. Passing this test means the text holds no dot or path separator,
// which the cache relies on when it uses names and hashes as directory names.
bool IsHex(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A missing member passes only when it is optional, and then leaves out unchanged. A member that
// is present but not a string fails even when optional. The explicit length keeps text after an
// embedded NUL.
bool ReadString(const rapidjson::Value& v, const char* name, std::string& out, bool required = true) {
  auto it = v.FindMember(name);
  if (it == v.MemberEnd()) return !required;
  if (!it->value.IsString()) return false;
  out.assign(it->value.GetString(), it->value.GetStringLength());
  return IsValidJsonText(out);
}

// A missing array counts as an empty list. Items are appended as they are checked, so after a
// failure out may hold the first few; the caller drops the whole asset then.
bool ReadStrings(const rapidjson::Value& v, const char* name, std::vector<std::string>& out) {
  auto it = v.FindMember(name);
  if (it == v.MemberEnd()) return true;
  if (!it->value.IsArray()) return false;
  for (const auto& item : it->value.GetArray()) {
    if (!item.IsString()) return false;
    out.emplace_back(item.GetString(), item.GetStringLength());
    if (!IsValidJsonText(out.back())) return false;
  }
  return true;
}

bool ParseBundle(const rapidjson::Value& v, CatalogBundle& b, std::string* error) {
  if (!v.IsObject() || !ReadString(v, "name", b.name) || !ReadString(v, "hash", b.hash) ||
      !ReadString(v, "path", b.path)) {
    SetError(error, "bundle entry without name, hash or path");
    return false;
  }
  if (!IsHex(b.name) || !IsHex(b.hash)) {
    SetError(error, "bundle name and hash must be hexadecimal: " + b.name);
    return false;
  }
  auto crc = v.FindMember("crc");
  auto size = v.FindMember("size");
  auto remote = v.FindMember("remote");
  // IsUint accepts 0 to 4294967295, so a negative, fractional or larger crc is refused here
  // instead of being cut down. Only the remote flag may be missing, and that means a local bundle.
  if (crc == v.MemberEnd() || !crc->value.IsUint() || size == v.MemberEnd() || !size->value.IsUint64() ||
      (remote != v.MemberEnd() && !remote->value.IsBool())) {
    SetError(error, "bundle " + b.name + " has no valid crc, size or remote flag");
    return false;
  }
  b.crc = crc->value.GetUint();
  b.size = size->value.GetUint64();
  b.remote = remote != v.MemberEnd() && remote->value.GetBool();
  return true;
}

bool ParseAsset(const rapidjson::Value& v, CatalogAsset& a, std::string* error) {
  std::string type;
  if (!v.IsObject() || !ReadString(v, "address", a.address) || !ReadString(v, "type", type) ||
      !ReadString(v, "bundle", a.bundle) || !ReadString(v, "entry", a.entry) || !ReadString(v, "guid", a.guid, false) ||
      !ReadStrings(v, "labels", a.labels) || !ReadStrings(v, "dependencies", a.dependencies)) {
    SetError(error, "asset entry without address, type, bundle or entry");
    return false;
  }
  a.type = AssetTypeFromName(type);
  // Unknown doubles as the "name not recognised" result, so an asset of that type cannot enter a
  // parsed catalog.
  if (a.type == AssetType::Unknown) {
    SetError(error, "asset " + a.address + " has an unknown type " + type);
    return false;
  }
  return true;
}

}  // namespace

std::optional<Catalog> Catalog::Parse(std::string_view json, std::string* error) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) {
    SetError(error, "catalog is not valid UTF-8 JSON");
    return std::nullopt;
  }
  // The format is checked before anything else is read, since the rest of the layout is only
  // defined for kFormat.
  auto format = std::as_const(doc).FindMember("format");
  if (format == std::as_const(doc).MemberEnd() || !format->value.IsInt() || format->value.GetInt() != kFormat) {
    SetError(error, "unsupported catalog format");
    return std::nullopt;
  }
  Catalog catalog;
  if (!ReadString(doc, "version", catalog.version) || !ReadString(doc, "remoteCatalog", catalog.remoteCatalog, false)) {
    SetError(error, "catalog without version");
    return std::nullopt;
  }
  auto bundles = std::as_const(doc).FindMember("bundles");
  auto assets = std::as_const(doc).FindMember("assets");
  if (bundles == std::as_const(doc).MemberEnd() || !bundles->value.IsArray() || assets == std::as_const(doc).MemberEnd() || !assets->value.IsArray()) {
    SetError(error, "catalog without bundles or assets");
    return std::nullopt;
  }
  for (const auto& v : bundles->value.GetArray()) {
    CatalogBundle b;
    if (!ParseBundle(v, b, error)) return std::nullopt;
    // Looked up before the push, so the entry cannot find itself. The search is linear, which
    // makes the cost of this loop grow with the square of the bundle count.
    if (catalog.FindBundle(b.name)) {
      SetError(error, "bundle " + b.name + " listed twice");
      return std::nullopt;
    }
    catalog.bundles.push_back(std::move(b));
  }
  for (const auto& v : assets->value.GetArray()) {
    CatalogAsset a;
    if (!ParseAsset(v, a, error)) return std::nullopt;
    if (!catalog.FindBundle(a.bundle)) {
      SetError(error, "asset " + a.address + " names an unknown bundle");
      return std::nullopt;
    }
    for (const auto& d : a.dependencies)
      if (!catalog.FindBundle(d)) {
        SetError(error, "asset " + a.address + " depends on an unknown bundle");
        return std::nullopt;
      }
    catalog.assets.push_back(std::move(a));
  }
  return catalog;
}

// Keys are written in a fixed order and lists in their vector order, which is what makes equal
// catalogs give equal bytes. A key added here needs its counterpart in the parse functions to
// survive a round trip.
std::string Catalog::ToJson() const {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
  w.SetIndent(' ', 1);
  auto str = [&w](const std::string& s) { w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size())); };
  w.StartObject();
  w.Key("format");
  w.Int(kFormat);
  w.Key("version");
  str(version);
  w.Key("remoteCatalog");
  str(remoteCatalog);
  w.Key("bundles");
  w.StartArray();
  for (const auto& b : bundles) {
    w.StartObject();
    w.Key("name");
    str(b.name);
    w.Key("hash");
    str(b.hash);
    w.Key("crc");
    w.Uint(b.crc);
    w.Key("size");
    w.Uint64(b.size);
    w.Key("remote");
    w.Bool(b.remote);
    w.Key("path");
    str(b.path);
    w.EndObject();
  }
  w.EndArray();
  w.Key("assets");
  w.StartArray();
  for (const auto& a : assets) {
    w.StartObject();
    w.Key("address");
    str(a.address);
    w.Key("guid");
    str(a.guid);
    w.Key("type");
    w.String(AssetTypeName(a.type).data(), static_cast<rapidjson::SizeType>(AssetTypeName(a.type).size()));
    w.Key("bundle");
    str(a.bundle);
    w.Key("entry");
    str(a.entry);
    w.Key("labels");
    w.StartArray();
    for (const auto& l : a.labels) str(l);
    w.EndArray();
    w.Key("dependencies");
    w.StartArray();
    for (const auto& d : a.dependencies) str(d);
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

// The result points into the bundles vector, so it is valid only until that vector changes or the
// catalog is destroyed; null when no name matches exactly, including letter case.
const CatalogBundle* Catalog::FindBundle(std::string_view name) const {
  for (const auto& b : bundles)
    if (b.name == name) return &b;
  return nullptr;
}

std::string Catalog::RemoteHashUrl() const {
  // The size test comes first because size() - 5 would wrap around on a shorter string.
  // "x/catalog.json" gives "x/catalog.hash", "x/catalog" also gives "x/catalog.hash", and an empty
  // URL stays empty.
  if (remoteCatalog.size() >= 5 && remoteCatalog.compare(remoteCatalog.size() - 5, 5, ".json") == 0)
    return remoteCatalog.substr(0, remoteCatalog.size() - 5) + ".hash";
  return remoteCatalog.empty() ? std::string() : remoteCatalog + ".hash";
}

std::string Md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  // Two digits and the terminating NUL; %02x keeps the leading zero, so byte 10 becomes "0a".
  char part[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(part, sizeof part, "%02x", digest[i]);
    hex += part;
  }
  return hex;
}

// Passing the result for one block as previous for the next gives the CRC of both blocks joined,
// and empty input returns previous unchanged. zlib takes a uInt length, so longer input is fed in
// pieces of at most 1 GiB: 2.5 GiB goes as 1, 1 and 0.5.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t previous) {
  uLong crc = previous;
  const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    const uInt chunk = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
    crc = crc32(crc, p, chunk);
    p += chunk;
    left -= chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace engine
