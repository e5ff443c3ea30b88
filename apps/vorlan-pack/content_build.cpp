/*
 * Builds a content directory into bundles, a catalog and a state file. ReadManifest turns
 * content.json into group specs, Build adds the Lua packs as further groups, and BuildBundle
 * archives each group, after which the bundle goes to the app tree or the cdn tree. A hotfix build
 * also reads an earlier build's output: local groups keep their shipped bundles, and changed Lua
 * modules travel in an extra remote group. Errors are thrown as exceptions through Fail, so a
 * build may stop with part of its output written.
 */
#include "apps/vorlan-pack/content_build.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <utility>
#include <set>
#include <sstream>
#include <stdexcept>

#include "engine/content/asset_builder.h"
#include "engine/content/bundle_archive.h"
#include "engine/content/catalog.h"
#include "engine/core/file_util.h"
#include "engine/skeletal/skeleton_data.h"
#include "host/content/crypt.h"
#include "host/lua/lua_file_pack.h"

namespace vorlan::pack {
namespace fs = std::filesystem;

namespace {

constexpr const char* kPlatform = "Android";

// Marked noreturn so that callers can go on after a failed check without a return of their own, as
// ReadOrFail does before it dereferences bytes.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

std::string ReadOrFail(const fs::path& path) {
  auto bytes = engine::ReadFile(path);
  if (!bytes) Fail("cannot read " + path.string());
  return *bytes;
}

void WriteOrFail(const fs::path& path, const std::string& bytes) {
  std::string error;
  if (!engine::WriteFileAtomic(path, bytes, &error)) Fail("cannot write " + path.string() + ": " + error);
}

// A member of the wrong type counts as missing and gives the fallback. The value itself must be a
// JSON object, which FindMember requires.
std::string Str(const rapidjson::Value& v, const char* name, const std::string& fallback = {}) {
  auto it = v.FindMember(name);
  return it != v.MemberEnd() && it->value.IsString() ? it->value.GetString() : fallback;
}

// Elements that are not strings are skipped, and a missing or non-array member gives an empty
// list.
std::vector<std::string> Strs(const rapidjson::Value& v, const char* name) {
  std::vector<std::string> out;
  auto it = v.FindMember(name);
  if (it != v.MemberEnd() && it->value.IsArray())
    for (const auto& s : it->value.GetArray())
      if (s.IsString()) out.emplace_back(s.GetString());
  return out;
}

// Keeps the order of a and appends what is new in b: {ui, hd} with {hd, boot} gives {ui, hd,
// boot}.
std::vector<std::string> Union(std::vector<std::string> a, const std::vector<std::string>& b) {
  for (const auto& s : b)
    if (std::find(a.begin(), a.end(), s) == a.end()) a.push_back(s);
  return a;
}

// An empty file marks a generated asset, whose bytes come from generated and whose entry is named
// after its address.
struct AssetSpec {
  std::string file;  // relative to the content dir ("" for generated assets)
  std::string generated;  // bytes of a generated asset (Lua packs)
  engine::AssetType type = engine::AssetType::Unknown;
  std::string address;
  std::string guid;
  std::vector<std::string> labels;
  std::optional<engine::Rect> rect;
  glm::vec2 pivot{0.5f, 0.5f};
  std::string alpha;                // content-dir file of the alpha texture
  std::vector<std::string> extras;  // further content-dir files stored beside it
  // Applies to the main file only; the alpha texture and the extras are stored as they are. Lua
  // packs are scrambled before they get here and leave this false.
  bool scramble = false;
};

struct GroupSpec {
  std::string name;
  bool remote = false;
  std::vector<AssetSpec> assets;
};

// The initial values are the defaults for keys the manifest leaves out.
struct LuaSpec {
  fs::path folder;
  std::string address = "Assets/Scripts/Lua/Lua.bytes";
  std::string updateAddress = "Assets/Scripts/Lua/LuaUpdate.bytes";
  std::string group = "Lua";
  bool remote = false;
  std::vector<std::string> labels{"Lua"};
};

struct ManifestSpec {
  std::string version;
  std::vector<GroupSpec> groups;
  std::optional<LuaSpec> lua;
};

AssetSpec ParseAsset(const rapidjson::Value& v, const std::vector<std::string>& groupLabels, const std::string& where) {
  if (!v.IsObject()) Fail(where + ": asset entry is not an object");
  AssetSpec a;
  a.file = Str(v, "file");
  a.type = engine::AssetTypeFromName(Str(v, "type"));
  a.address = Str(v, "address");
  if (a.file.empty() || a.address.empty() || a.type == engine::AssetType::Unknown)
    Fail(where + ": asset needs file, address and a known type (" + a.file + ")");
  // Without an explicit guid it is derived from the address, so it stays the same from build to
  // build until the address changes.
  a.guid = Str(v, "guid", engine::Md5Hex(a.address));
  a.labels = Union(groupLabels, Strs(v, "labels"));
  a.alpha = Str(v, "alpha");
  a.extras = Strs(v, "files");
  auto scramble = v.FindMember("scramble");
  // Only a literal true switches it on; a number or a string counts as false.
  a.scramble = scramble != v.MemberEnd() && scramble->value.IsBool() && scramble->value.GetBool();
  auto rect = v.FindMember("rect");
  // Without a rect the optional stays empty, whereas a missing pivot keeps the centre, 0.5 by 0.5.
  // A wrong element count stops the build.
  if (rect != v.MemberEnd()) {
    if (!rect->value.IsArray() || rect->value.Size() != 4) Fail(where + ": rect of " + a.file + " needs 4 numbers");
    a.rect = engine::Rect{rect->value[0].GetFloat(), rect->value[1].GetFloat(), rect->value[2].GetFloat(),
                          rect->value[3].GetFloat()};
  }
  auto pivot = v.FindMember("pivot");
  if (pivot != v.MemberEnd()) {
    if (!pivot->value.IsArray() || pivot->value.Size() != 2) Fail(where + ": pivot of " + a.file + " needs 2 numbers");
    a.pivot = {pivot->value[0].GetFloat(), pivot->value[1].GetFloat()};
  }
  return a;
}

ManifestSpec ReadManifest(const fs::path& contentDir) {
  const fs::path file = contentDir / "content.json";
  const std::string text = ReadOrFail(file);
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  if (doc.HasParseError() || !doc.IsObject()) Fail(file.string() + ": not a JSON object");
  ManifestSpec m;
  m.version = Str(doc, "version");
  if (m.version.empty()) Fail(file.string() + ": version missing");
  // The const view makes both iterators the same const type, so they can be compared.
  auto groups = std::as_const(doc).FindMember("groups");
  if (groups == std::as_const(doc).MemberEnd() || !groups->value.IsArray()) Fail(file.string() + ": groups missing");
  std::set<std::string> names;
  for (const auto& g : groups->value.GetArray()) {
    GroupSpec group;
    group.name = Str(g, "name");
    // Names must be unique because the bundle name is derived from the group name alone; two equal
    // names would claim the same bundle.
    if (group.name.empty() || !names.insert(group.name).second) Fail(file.string() + ": group without a unique name");
    auto remote = g.FindMember("remote");
    group.remote = remote != g.MemberEnd() && remote->value.IsBool() && remote->value.GetBool();
    const auto labels = Strs(g, "labels");
    auto assets = g.FindMember("assets");
    if (assets != g.MemberEnd() && assets->value.IsArray())
      for (const auto& a : assets->value.GetArray()) group.assets.push_back(ParseAsset(a, labels, file.string()));
    m.groups.push_back(std::move(group));
  }
  auto lua = std::as_const(doc).FindMember("lua");
  if (lua != std::as_const(doc).MemberEnd() && lua->value.IsObject()) {
    LuaSpec spec;
    spec.folder = contentDir / Str(lua->value, "folder", "lua");
    spec.address = Str(lua->value, "address", spec.address);
    spec.updateAddress = Str(lua->value, "updateAddress", spec.updateAddress);
    spec.group = Str(lua->value, "group", spec.group);
    // An empty or missing list keeps the default label instead of clearing it.
    if (auto labels = Strs(lua->value, "labels"); !labels.empty()) spec.labels = labels;
    auto remote = lua->value.FindMember("remote");
    spec.remote = remote != lua->value.MemberEnd() && remote->value.IsBool() && remote->value.GetBool();
    // The update group's name is reserved in a full build too, so a later hotfix can add it: with
    // the default group, both "Lua" and "LuaUpdate" are taken.
    if (names.contains(spec.group) || names.contains(spec.group + "Update")) Fail(file.string() + ": lua group name taken");
    m.lua = spec;
  }
  return m;
}

std::string Scrambled(std::string bytes) {
  if (!Crypt::CryptBytes(bytes)) Fail("content key is not configured (content.content_key)");
  return bytes;
}

// Depends on the group name and not on the content, which is how a hotfix build finds the shipped
// bundle of the same group. Keeps 16 of the 32 hex digits.
std::string BundleName(const std::string& group) { return engine::Md5Hex("group:" + group).substr(0, 16); }

// Drops the directories, so "ui/a.png" and "icons/a.png" both become "a.png" and cannot share a
// group.
std::string EntryName(const std::string& file) { return fs::path(file).filename().string(); }

struct BuiltBundle {
  engine::CatalogBundle record;
  std::string bytes;
  std::vector<engine::CatalogAsset> assets;
};

// Kinds with a registered builder (skeleton data) must build from their bytes.
void CheckAsset(const AssetSpec& a, const std::string& bytes) {
  std::string error;
  if (!engine::AssetKinds::Check(a.type, bytes, &error)) Fail(a.file + ": " + error);
}

BuiltBundle BuildBundle(const GroupSpec& group, const fs::path& contentDir, const fs::path& scratchDir,
                        const std::string& remoteDir) {
  BuiltBundle built;
  const std::string name = BundleName(group.name);
  engine::BundleWriter writer;
  engine::BundleManifest manifest;
  manifest.name = name;
  std::set<std::string> entries;
  // Main files, alpha textures and extras all pass through here, so a name clash between any of
  // them stops the build before one entry can hide another.
  auto add = [&](const std::string& entry, std::string bytes) {
    if (!entries.insert(entry).second) Fail("group " + group.name + ": two files named " + entry);
    writer.Add(entry, std::move(bytes));
  };
  for (const auto& a : group.assets) {
    const std::string entry = a.file.empty() ? EntryName(a.address) : EntryName(a.file);
    std::string bytes = a.file.empty() ? a.generated : ReadOrFail(contentDir / a.file);
    // Runs before the optional scrambling, because a builder needs the plain bytes.
    CheckAsset(a, bytes);
    add(entry, a.scramble ? Scrambled(std::move(bytes)) : std::move(bytes));
    if (!a.alpha.empty()) add(EntryName(a.alpha), ReadOrFail(contentDir / a.alpha));
    for (const auto& extra : a.extras) add(EntryName(extra), ReadOrFail(contentDir / extra));
    // Extras get no manifest entry of their own; they are only stored in the archive. The alpha
    // texture is recorded by its entry name.
    manifest.entries.push_back({entry, a.type, a.address, a.rect, a.pivot, a.alpha.empty() ? "" : EntryName(a.alpha)});
    built.assets.push_back({a.address, a.guid, a.type, name, entry, a.labels, {}});
  }
  const fs::path scratch = scratchDir / (name + ".bundle");
  std::string error;
  fs::create_directories(scratchDir);
  if (!writer.Write(scratch.string(), manifest, &error)) Fail(error);
  // The finished archive is read back from disk so that hash, CRC and size describe exactly the
  // bytes that are published.
  built.bytes = ReadOrFail(scratch);
  fs::remove(scratch);
  const std::string hash = engine::Md5Hex(built.bytes);
  // The content hash is part of the file name, so changed content gets a new name and does not
  // overwrite the old bundle.
  const std::string file = name + "_" + hash + ".bundle";
  // A remote bundle records its load path below the prefix, a local one a path relative to the app
  // directory.
  built.record = {name, hash, engine::Crc32(built.bytes), built.bytes.size(), group.remote,
                  group.remote ? remoteDir + file : "content/bundles/" + file};
  return built;
}

std::string StateJson(const std::string& version, const std::map<std::string, std::string>& luaHashes,
                      const std::map<std::string, std::string>& bundleHashes) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("version");
  w.String(version.c_str());
  w.Key("lua");
  w.StartObject();
  for (const auto& [k, v] : luaHashes) {
    w.Key(k.c_str());
    w.String(v.c_str());
  }
  w.EndObject();
  w.Key("bundles");
  w.StartObject();
  for (const auto& [k, v] : bundleHashes) {
    w.Key(k.c_str());
    w.String(v.c_str());
  }
  w.EndObject();
  w.EndObject();
  return buffer.GetString();
}

// A missing or malformed state file stops the build. A state without a "lua" object gives an empty
// map, which makes each current module count as changed.
std::map<std::string, std::string> ReadLuaState(const fs::path& baseDir) {
  const std::string text = ReadOrFail(baseDir / "build_state.json");
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  std::map<std::string, std::string> out;
  if (doc.HasParseError() || !doc.IsObject()) Fail((baseDir / "build_state.json").string() + ": not a build state");
  auto lua = std::as_const(doc).FindMember("lua");
  if (lua != std::as_const(doc).MemberEnd() && lua->value.IsObject())
    for (const auto& m : lua->value.GetObject())
      if (m.value.IsString()) out[m.name.GetString()] = m.value.GetString();
  return out;
}

// The target is emptied first so that files of an earlier build do not survive. Errors from that
// removal are ignored; a failed copy is not.
void CopyTree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove_all(to, ec);
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive, ec);
  if (ec) Fail("cannot copy " + from.string() + ": " + ec.message());
}

}  // namespace

// A module is named by its path below the folder, with dots for slashes and no extension:
// "ui/main.lua" becomes "ui.main". A missing folder gives an empty map.
std::map<std::string, std::string> CollectLuaModules(const fs::path& folder) {
  std::map<std::string, std::string> modules;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return modules;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".lua") continue;
    // generic_string uses forward slashes on each platform, which the replacement below relies on.
    std::string name = fs::relative(entry.path(), folder).replace_extension().generic_string();
    std::replace(name.begin(), name.end(), '/', '.');
    modules[name] = ReadOrFail(entry.path());
  }
  return modules;
}

// The layout is the module count, then for each module its name, body length and raw body. The map
// is sorted, so equal modules give equal bytes and with them an equal bundle hash.
std::string PackModules(const std::map<std::string, std::string>& modules) {
  std::ostringstream out(std::ios::binary);
  LuaFilePack::WriteInt(out, static_cast<std::int32_t>(modules.size()));
  for (const auto& [name, body] : modules) {
    LuaFilePack::WriteString(out, name);
    LuaFilePack::WriteInt(out, static_cast<std::int32_t>(body.size()));
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
  }
  return out.str();
}

BuildResult Build(const BuildOptions& options) {
  if (options.remoteLoadPathPrefix.empty()) Fail("remote load path prefix is not configured (content.remote_load_path_prefix)");
  // Must come before the first CheckAsset, which consults the registered kinds to test skeleton
  // data.
  engine::skeletal::RegisterSkeletonAssetKind();
  ManifestSpec manifest = ReadManifest(options.contentDir);
  BuildResult result;
  const std::string folder = options.folder.empty() ? manifest.version : options.folder;
  // Load paths carry the fixed segment "remoteLoadFolder", while the cdn directory on disk uses
  // the folder name chosen above.
  const std::string remoteDir = options.remoteLoadPathPrefix + "/remoteLoadFolder/" + kPlatform + "/";
  const fs::path appDir = options.outDir / "app";
  const fs::path cdnDir = options.outDir / "cdn" / folder / kPlatform;
  const fs::path scratchDir = options.outDir / "scratch";
  const bool hotfix = !options.baseDir.empty();

  // Lua: the base pack in its group; in a hotfix build, changed modules in an update pack.
  std::map<std::string, std::string> luaHashes;
  if (manifest.lua) {
    const auto modules = CollectLuaModules(manifest.lua->folder);
    // Hashes are taken of the plain module bodies, so they can be compared module by module across
    // builds.
    for (const auto& [name, body] : modules) luaHashes[name] = engine::Md5Hex(body);
    AssetSpec base;
    base.generated = Scrambled(PackModules(modules));
    base.type = engine::AssetType::TextAsset;
    base.address = manifest.lua->address;
    base.guid = engine::Md5Hex(base.address);
    base.labels = manifest.lua->labels;
    manifest.groups.push_back({manifest.lua->group, manifest.lua->remote, {base}});
    if (hotfix) {
      const auto baseHashes = ReadLuaState(options.baseDir);
      std::map<std::string, std::string> changed;
      // Picks modules that are new or differ from the base. If the base has a and b, and now b
      // differs and c is new, the update pack holds b and c.
      for (const auto& [name, body] : modules)
        if (auto it = baseHashes.find(name); it == baseHashes.end() || it->second != luaHashes[name]) changed[name] = body;
      for (const auto& [name, hash] : baseHashes)
        if (!modules.contains(name)) result.warnings.push_back("Lua module " + name + " was removed; the base pack still has it");
      // With no changed module there is no update group, and luaUpdate keeps its initial value.
      if (!changed.empty()) {
        AssetSpec update = base;
        update.generated = Scrambled(PackModules(changed));
        update.address = manifest.lua->updateAddress;
        update.guid = engine::Md5Hex(update.address);
        // The update group is remote even if the Lua group is local, because a hotfix does not
        // alter the shipped application.
        manifest.groups.push_back({manifest.lua->group + "Update", true, {update}});
        result.luaUpdate = true;
      }
    }
  }

  std::optional<engine::Catalog> baseCatalog;
  if (hotfix) {
    baseCatalog = engine::Catalog::Parse(ReadOrFail(options.baseDir / "app/content/catalog.json"));
    if (!baseCatalog) Fail("base build has no valid built-in catalog");
    CopyTree(options.baseDir / "app", appDir);  // the shipped application keeps its content
  }

  engine::Catalog catalog;
  catalog.version = manifest.version;
  catalog.remoteCatalog = remoteDir + "catalog_" + manifest.version + ".json";
  std::map<std::string, std::string> bundleHashes;
  for (const auto& group : manifest.groups) {
    // Local groups are built in a hotfix as well, although their bytes are then dropped: the fresh
    // hash shows whether the content has changed.
    BuiltBundle built = BuildBundle(group, options.contentDir, scratchDir, remoteDir);
    if (hotfix && !group.remote) {
      const engine::CatalogBundle* shipped = baseCatalog->FindBundle(built.record.name);
      if (!shipped) Fail("local group " + group.name + " is new; a hotfix can only add remote groups");
      // The Lua group is exempt from the warning, since its changes are delivered by the update
      // pack.
      const bool isLuaGroup = manifest.lua && group.name == manifest.lua->group;
      if (shipped->hash != built.record.hash && !isLuaGroup)
        result.warnings.push_back("local group " + group.name + " changed; the shipped application keeps the base content");
      // Both the record and the asset list come from the base catalog, so the new catalog
      // describes the bundle that is really in the application.
      built.record = *shipped;
      built.assets.clear();
      for (const auto& a : baseCatalog->assets)
        if (a.bundle == shipped->name) built.assets.push_back(a);
    } else if (group.remote) {
      // Only the file name of the load path is used, because the directory part belongs to the
      // remote address and not to the disk.
      WriteOrFail(cdnDir / fs::path(built.record.path).filename(), built.bytes);
    } else {
      WriteOrFail(appDir / built.record.path, built.bytes);
    }
    // Recorded after the replacement above, so for a local group in a hotfix this is the shipped
    // hash.
    bundleHashes[group.name] = built.record.hash;
    catalog.bundles.push_back(built.record);
    for (auto& a : built.assets) catalog.assets.push_back(std::move(a));
  }
  std::error_code ec;
  fs::remove_all(scratchDir, ec);

  const std::string json = catalog.ToJson();
  // Taken over the same text that is written below, so the .hash file matches the catalog byte for
  // byte.
  result.catalogHash = engine::Md5Hex(json);
  WriteOrFail(cdnDir / ("catalog_" + manifest.version + ".json"), json);
  WriteOrFail(cdnDir / ("catalog_" + manifest.version + ".hash"), result.catalogHash);
  // A hotfix leaves the built-in catalog as copied from the base, matching what is installed.
  if (!hotfix) WriteOrFail(appDir / "content/catalog.json", json);
  // A hotfix stores the base's Lua hashes again, not its own. If m had hash h1 in the base and h2
  // in the first hotfix, a second hotfix built on the first still compares with h1 and packs m
  // again, so each update pack is complete against the base pack.
  WriteOrFail(options.outDir / "build_state.json",
              StateJson(manifest.version, hotfix ? ReadLuaState(options.baseDir) : luaHashes, bundleHashes));
  result.bundleHashes = std::move(bundleHashes);
  return result;
}

}  // namespace vorlan::pack
