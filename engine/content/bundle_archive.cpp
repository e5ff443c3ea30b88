/*
 * Reads and writes zip bundles whose contents are described by a JSON manifest. Both ways of
 * opening, from a path or from bytes in memory, end in Finish, which hands the zip handle to a
 * BundleArchive, reads the manifest through the same Read that serves other files, and parses it.
 * Writing goes the other way: the manifest becomes JSON and is stored beside the added files.
 * Failures come back as null, nothing or false, with the reason put in an optional error string.
 */
#include "engine/content/bundle_archive.h"

#include "engine/content/json_text.h"

#include <rapidjson/document.h>

#include <utility>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <zip.h>

#include <cmath>

namespace engine {
namespace {

// A null error means the caller does not want the reason, so it is dropped.
void SetError(std::string* error, std::string what) {
  if (error) *error = std::move(what);
}

// An absent member is a success with present false, so the caller keeps its default; false means
// the member is there but malformed. On failure out may already hold some of the numbers, so use
// it only when present is true.
bool ReadFloats(const rapidjson::Value& v, const char* name, float* out, rapidjson::SizeType count, bool& present) {
  present = false;
  auto it = v.FindMember(name);
  if (it == v.MemberEnd()) return true;
  if (!it->value.IsArray() || it->value.Size() != count) return false;
  for (rapidjson::SizeType i = 0; i < count; ++i) {
    if (!it->value[i].IsNumber()) return false;
    out[i] = it->value[i].GetFloat();
    // A JSON number can be valid yet too large for a float, such as 1e300, so finiteness is
    // checked after the narrowing.
    if (!std::isfinite(out[i])) return false;
  }
  present = true;
  return true;
}

// Fills e step by step and may leave it half filled on failure; Parse then drops it with the whole
// manifest. Address, rect, pivot and alpha are optional and keep the entry's defaults when absent.
bool ParseEntry(const rapidjson::Value& v, BundleManifestEntry& e, std::string* error) {
  if (!v.IsObject()) {
    SetError(error, "manifest entry is not an object");
    return false;
  }
  auto file = v.FindMember("file");
  auto type = v.FindMember("type");
  auto address = v.FindMember("address");
  if (file == v.MemberEnd() || !file->value.IsString() || type == v.MemberEnd() || !type->value.IsString() ||
      (address != v.MemberEnd() && !address->value.IsString())) {
    SetError(error, "manifest entry without file or type");
    return false;
  }
  // Copying with the explicit length keeps a name whole even if it contains an escaped NUL
  // character.
  e.file.assign(file->value.GetString(), file->value.GetStringLength());
  e.type = AssetTypeFromName(std::string_view(type->value.GetString(), type->value.GetStringLength()));
  if (address != v.MemberEnd()) e.address.assign(address->value.GetString(), address->value.GetStringLength());
  if (!IsValidJsonText(e.file) || !IsValidJsonText(e.address)) {
    SetError(error, "manifest entry with a name that is not UTF-8 text");
    return false;
  }
  // A type name that maps to Unknown is refused here, as is an empty file name, so no parsed entry
  // has either.
  if (e.type == AssetType::Unknown || e.file.empty()) {
    SetError(error, "manifest entry " + e.file + " has an unknown type");
    return false;
  }
  float rect[4];
  float pivot[2];
  bool hasRect = false, hasPivot = false;
  if (!ReadFloats(v, "rect", rect, 4, hasRect) || !ReadFloats(v, "pivot", pivot, 2, hasPivot)) {
    SetError(error, "manifest entry " + e.file + " has a malformed rect or pivot");
    return false;
  }
  if (hasRect) e.rect = Rect{rect[0], rect[1], rect[2], rect[3]};
  if (hasPivot) e.pivot = {pivot[0], pivot[1]};
  if (auto alpha = v.FindMember("alpha"); alpha != v.MemberEnd()) {
    if (!alpha->value.IsString()) {
      SetError(error, "manifest entry " + e.file + " has a malformed alpha");
      return false;
    }
    e.alphaFile.assign(alpha->value.GetString(), alpha->value.GetStringLength());
    if (!IsValidJsonText(e.alphaFile)) {
      SetError(error, "manifest entry " + e.file + " has a malformed alpha");
      return false;
    }
  }
  return true;
}

}  // namespace

// One bad entry rejects the whole manifest. Entries keep their JSON order, repeated file names are
// accepted, and nothing here checks that the listed files exist in the archive; a missing one
// shows up only when Read asks for it.
std::optional<BundleManifest> BundleManifest::Parse(std::string_view json, std::string* error) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) {
    SetError(error, "manifest is not a JSON object");
    return std::nullopt;
  }
  BundleManifest manifest;
  auto name = std::as_const(doc).FindMember("name");
  auto entries = std::as_const(doc).FindMember("entries");
  if (name == std::as_const(doc).MemberEnd() || !name->value.IsString() || entries == std::as_const(doc).MemberEnd() || !entries->value.IsArray()) {
    SetError(error, "manifest without name or entries");
    return std::nullopt;
  }
  manifest.name.assign(name->value.GetString(), name->value.GetStringLength());
  if (!IsValidJsonText(manifest.name)) {
    SetError(error, "manifest name is not UTF-8 text");
    return std::nullopt;
  }
  for (const auto& v : entries->value.GetArray()) {
    BundleManifestEntry e;
    if (!ParseEntry(v, e, error)) return std::nullopt;
    manifest.entries.push_back(std::move(e));
  }
  return manifest;
}

// Writes the members that Parse reads. The address and pivot are always written, while rect and
// alpha appear only when set, so their absence survives a round trip.
std::string BundleManifest::ToJson() const {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
  w.SetIndent(' ', 1);
  w.StartObject();
  w.Key("name");
  w.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
  w.Key("entries");
  w.StartArray();
  for (const auto& e : entries) {
    w.StartObject();
    w.Key("file");
    w.String(e.file.data(), static_cast<rapidjson::SizeType>(e.file.size()));
    w.Key("type");
    // AssetTypeName gives a string_view, which need not end in NUL, so a temporary string supplies
    // the terminator this String overload needs.
    w.String(std::string(AssetTypeName(e.type)).c_str());
    w.Key("address");
    w.String(e.address.data(), static_cast<rapidjson::SizeType>(e.address.size()));
    if (e.rect) {
      w.Key("rect");
      w.StartArray();
      // Widening a float to double is exact, so 0.1f is written with its real value, about
      // 0.10000000149, and narrows back to the same float.
      for (float f : {e.rect->x, e.rect->y, e.rect->width, e.rect->height}) w.Double(f);
      w.EndArray();
    }
    w.Key("pivot");
    w.StartArray();
    w.Double(e.pivot.x);
    w.Double(e.pivot.y);
    w.EndArray();
    if (!e.alphaFile.empty()) {
      w.Key("alpha");
      w.String(e.alphaFile.data(), static_cast<rapidjson::SizeType>(e.alphaFile.size()));
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// A linear search in which the first of several equal names wins. The pointer refers into entries,
// so changing that vector can invalidate it.
const BundleManifestEntry* BundleManifest::Find(std::string_view file) const {
  for (const auto& e : entries)
    if (e.file == file) return &e;
  return nullptr;
}

// Takes over the open archive at once, so each early return below destroys bundle and thereby
// closes the handle. Callers must not discard the archive themselves after this call.
std::unique_ptr<BundleArchive> BundleArchive::Finish(zip_t* archive, std::unique_ptr<std::string> memory,
                                                    std::string* error) {
  std::unique_ptr<BundleArchive> bundle(new BundleArchive());
  bundle->zip_ = archive;
  bundle->memory_ = std::move(memory);
  std::string reason;
  auto text = bundle->Read(BundleManifest::kFileName, &reason);
  if (!text) {
    SetError(error, "bundle without manifest: " + reason);
    return nullptr;
  }
  auto manifest = BundleManifest::Parse(*text, error);
  if (!manifest) return nullptr;
  bundle->manifest_ = std::move(*manifest);
  return bundle;
}

std::unique_ptr<BundleArchive> BundleArchive::Open(const std::string& path, std::string* error) {
  int code = 0;
  // ZIP_CHECKCONS makes libzip run stricter consistency checks and refuse an archive that fails
  // them.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!archive) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    // The text belongs to ze, so it is copied into the message before zip_error_fini releases it.
    SetError(error, "cannot open bundle " + path + ": " + zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return nullptr;
  }
  return Finish(archive, nullptr, error);
}

std::unique_ptr<BundleArchive> BundleArchive::OpenMemory(std::string bytes, std::string* error) {
  // The string lives on the heap because libzip keeps a pointer to its characters. Moving the
  // unique_ptr into the bundle leaves them in place, whereas moving a short string itself could
  // relocate them.
  auto holder = std::make_unique<std::string>(std::move(bytes));
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* source = zip_source_buffer_create(holder->data(), holder->size(), 0, &ze);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
  if (!archive) {
    SetError(error, std::string("not a bundle: ") + zip_error_strerror(&ze));
    // A successful open takes ownership of the source; after a failed one it is still ours to
    // free.
    if (source) zip_source_free(source);
    zip_error_fini(&ze);
    return nullptr;
  }
  zip_error_fini(&ze);
  return Finish(archive, std::move(holder), error);
}

// This body runs before the members are destroyed, so the archive is closed while memory_ still
// holds its bytes.
BundleArchive::~BundleArchive() {
  if (zip_) zip_discard(zip_);
}

// The buffer is sized from the entry's recorded uncompressed size, and a read that returns any
// other count is a failure, so a caller never gets a partial file.
std::optional<std::string> BundleArchive::Read(std::string_view file, std::string* error) const {
  const std::string name(file);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(zip_, name.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    SetError(error, "no file " + name + " in bundle");
    return std::nullopt;
  }
  zip_file_t* f = zip_fopen(zip_, name.c_str(), 0);
  if (!f) {
    SetError(error, "cannot open " + name + ": " + zip_strerror(zip_));
    return std::nullopt;
  }
  std::string bytes(static_cast<std::size_t>(st.size), '\0');
  // An empty file skips the read and counts as 0 of 0 bytes, giving an empty string rather than
  // nothing.
  const zip_int64_t n = bytes.empty() ? 0 : zip_fread(f, bytes.data(), bytes.size());
  const bool ok = n == static_cast<zip_int64_t>(bytes.size());
  // The error text comes from f, so it must be fetched before zip_fclose.
  if (!ok) SetError(error, "cannot read " + name + ": " + zip_file_strerror(f));
  zip_fclose(f);
  if (!ok) return std::nullopt;
  return bytes;
}

bool BundleWriter::Write(const std::string& path, const BundleManifest& manifest, std::string* error) const {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    SetError(error, "cannot create " + path);
    return false;
  }
  // Works on a copy because Write is const. The generated manifest replaces any added file of the
  // same name, and the map's sorted order fixes the order of entries.
  std::map<std::string, std::string> all = files_;
  all[BundleManifest::kFileName] = manifest.ToJson();
  constexpr time_t kFixedTime = 315532800 + 86400;  // 1980-01-02, inside the zip time range everywhere
  for (const auto& [name, bytes] : all) {
    // The final 0 leaves the buffer with us: libzip neither copies nor frees it and reads it only
    // in zip_close, so all must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // zip_file_add owns the source only on success, so it is freed here before the archive is
      // discarded.
      if (source) zip_source_free(source);
      SetError(error, "cannot add " + name + ": " + zip_strerror(archive));
      zip_discard(archive);
      return false;
    }
    zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), kFixedTime, 0);
  }
  // The archive is actually written here. A failed zip_close leaves the handle open, hence the
  // zip_discard, which comes after zip_strerror has used the handle.
  if (zip_close(archive) != 0) {
    SetError(error, "cannot write " + path + ": " + zip_strerror(archive));
    zip_discard(archive);
    return false;
  }
  return true;
}

}  // namespace engine
