/*
 * Makes assets in two steps: ReadEntry pulls an entry and the files it depends on out of a bundle
 * into an EntryBytes, then a build function turns those bytes into an asset without going back to
 * the bundle. BuildOnMainThread handles the kinds that BuildsOnMainThread names and passes the
 * rest to BuildOffThread, which falls back to the builders registered in AssetKinds. Failures
 * travel as null or false, with the reason in the optional error string. The builder table is
 * shared and has no lock, so adding a type must not overlap a lookup.
 */
#include "engine/content/asset_builder.h"

#include <rapidjson/document.h>

#include <map>
#include <utility>

#include "engine/content/data_asset_types.h"
#include "engine/serial/object_description.h"

namespace engine {
namespace {

void SetError(std::string* error, std::string what) {
  if (error) *error = std::move(what);
}

std::shared_ptr<Texture2D> DecodeTexture(const std::string& bytes, const std::string& name, std::string* error) {
  auto texture = std::make_shared<Texture2D>();
  if (!texture->LoadImage(bytes, error)) return nullptr;
  texture->SetName(name);
  return texture;
}

bool ReadRect(const rapidjson::Value& v, const char* name, Rect& rect) {
  auto it = v.FindMember(name);
  if (it == v.MemberEnd() || !it->value.IsArray() || it->value.Size() != 4) return false;
  // The numbers go through f first, so a rect that fails halfway leaves the caller's value
  // untouched.
  float f[4];
  for (rapidjson::SizeType i = 0; i < 4; ++i) {
    if (!it->value[i].IsNumber()) return false;
    f[i] = it->value[i].GetFloat();
  }
  rect = {f[0], f[1], f[2], f[3]};
  return true;
}

glm::vec2 ReadPivot(const rapidjson::Value& v) {
  auto it = v.FindMember("pivot");
  // Unlike the rect, the pivot is optional: a missing or malformed one falls back to 0.5, 0.5 and
  // does not fail the atlas.
  if (it == v.MemberEnd() || !it->value.IsArray() || it->value.Size() != 2 || !it->value[0].IsNumber() ||
      !it->value[1].IsNumber())
    return {0.5f, 0.5f};
  return {it->value[0].GetFloat(), it->value[1].GetFloat()};
}

// Atlas descriptor: {"tag": "ui", "texture": "ui.png", "sprites": [{"name", "rect", "pivot"}]}.
std::string AtlasTextureName(const std::string& json) {
  // ReadEntry needs this name to fetch the texture before the atlas is built, so the descriptor is
  // parsed here on its own and again in BuildAtlas.
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) return {};
  auto t = std::as_const(doc).FindMember("texture");
  return t != std::as_const(doc).MemberEnd() && t->value.IsString() ? t->value.GetString() : std::string();
}

std::shared_ptr<Asset> BuildAtlas(const EntryBytes& e, std::string* error) {
  rapidjson::Document doc;
  doc.Parse(e.bytes.data(), e.bytes.size());
  auto sprites = doc.IsObject() ? std::as_const(doc).FindMember("sprites") : std::as_const(doc).MemberEnd();
  if (doc.HasParseError() || !doc.IsObject() || sprites == std::as_const(doc).MemberEnd() || !sprites->value.IsArray()) {
    SetError(error, "sprite atlas descriptor without sprites");
    return nullptr;
  }
  // The sprites of the atlas share this one texture, whose bytes ReadEntry has already fetched;
  // each sprite's pointer keeps it alive.
  auto texture = DecodeTexture(e.atlasTexture, AtlasTextureName(e.bytes), error);
  if (!texture) return nullptr;
  auto atlas = std::make_shared<SpriteAtlas>();
  auto tag = std::as_const(doc).FindMember("tag");
  atlas->SetTag(tag != std::as_const(doc).MemberEnd() && tag->value.IsString() ? tag->value.GetString() : e.entry.address);
  for (const auto& s : sprites->value.GetArray()) {
    Rect rect;
    auto name = s.IsObject() ? s.FindMember("name") : s.MemberEnd();
    if (!s.IsObject() || name == s.MemberEnd() || !name->value.IsString() || !ReadRect(s, "rect", rect)) {
      SetError(error, "sprite atlas entry without name or rect");
      return nullptr;
    }
    auto sprite = Sprite::Create(texture, rect, ReadPivot(s));
    sprite->SetName(name->value.GetString());
    atlas->Add(std::move(sprite));
  }
  return atlas;
}

}  // namespace

namespace {
std::map<AssetType, AssetKinds::Builder>& KindBuilders() {
  // A function-local static exists from its first use, whatever order the registrations run in.
  // Map nodes do not move, so a pointer from Find survives later registrations.
  static std::map<AssetType, AssetKinds::Builder> builders;
  return builders;
}
}  // namespace

void AssetKinds::Register(AssetType type, Builder builder) { KindBuilders().try_emplace(type, std::move(builder)); }

const AssetKinds::Builder* AssetKinds::Find(AssetType type) {
  auto it = KindBuilders().find(type);
  return it == KindBuilders().end() ? nullptr : &it->second;
}

bool AssetKinds::Check(AssetType type, std::string_view bytes, std::string* error) {
  const Builder* build = Find(type);
  return !build || (*build)(bytes, error) != nullptr;
}

bool BuildsOnMainThread(AssetType type) {
  return type == AssetType::DataAsset || type == AssetType::ObjectTemplate || type == AssetType::Scene;
}

bool ReadEntry(const std::string& bundlePath, const std::string& file, AssetType type, EntryBytes& out,
               std::string* error) {
  auto bundle = BundleArchive::Open(bundlePath, error);
  if (!bundle) return false;
  const BundleManifestEntry* entry = bundle->manifest().Find(file);
  if (!entry) {
    SetError(error, "bundle " + bundlePath + " has no entry " + file);
    return false;
  }
  out.entry = *entry;
  // Unknown accepts whatever the entry is, and a sprite entry may be asked for as a texture.
  // out.entry keeps the manifest's type, so the steps below and the build functions still treat
  // that one as a sprite.
  if (type != AssetType::Unknown && entry->type != type && !(type == AssetType::Texture && entry->type == AssetType::Sprite)) {
    SetError(error, "entry " + file + " is not of the asked type");
    return false;
  }
  auto bytes = bundle->Read(file, error);
  if (!bytes) return false;
  out.bytes = std::move(*bytes);
  if (entry->type == AssetType::Sprite && !entry->alphaFile.empty()) {
    auto alpha = bundle->Read(entry->alphaFile, error);
    if (!alpha) return false;
    out.alphaBytes = std::move(*alpha);
  }
  if (entry->type == AssetType::SpriteAtlas) {
    // The atlas names its texture inside its own descriptor, so the descriptor's bytes must be in
    // out before this step.
    auto texture = bundle->Read(AtlasTextureName(out.bytes), error);
    if (!texture) return false;
    out.atlasTexture = std::move(*texture);
  }
  if (entry->type == AssetType::Font || entry->type == AssetType::RichTextFont) {
    for (std::string& name : Font::BundledFiles(out.bytes)) {
      auto font = bundle->Read(name, error);
      if (!font) return false;
      out.fontFiles.emplace_back(std::move(name), std::move(*font));
    }
  }
  return true;
}

std::shared_ptr<Asset> BuildOffThread(const EntryBytes& e, std::string* error) {
  std::shared_ptr<Asset> asset;
  switch (e.entry.type) {
    case AssetType::TextAsset:
      asset = std::make_shared<TextAsset>(e.bytes);
      break;
    case AssetType::Texture:
      asset = DecodeTexture(e.bytes, e.entry.address, error);
      break;
    case AssetType::Sprite: {
      auto texture = DecodeTexture(e.bytes, e.entry.file, error);
      if (!texture) return nullptr;
      std::shared_ptr<Texture2D> alpha;
      // No alpha bytes means a sprite without an alpha texture; bytes that are present must
      // decode, or the sprite fails.
      if (!e.alphaBytes.empty() && !(alpha = DecodeTexture(e.alphaBytes, e.entry.alphaFile, error))) return nullptr;
      // Without a rect in the manifest the sprite covers the whole image: a 64x32 picture gives
      // {0, 0, 64, 32}.
      const Rect whole{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())};
      asset = Sprite::Create(texture, e.entry.rect.value_or(whole), e.entry.pivot, alpha);
      break;
    }
    case AssetType::SpriteAtlas:
      asset = BuildAtlas(e, error);
      break;
    case AssetType::AudioClip:
      asset = AudioClip::FromEncoded(e.bytes, error);
      break;
    case AssetType::Font:
      if (auto font = ParseFontDescriptor(e.bytes, error)) {
        // Keyed by the names Font::BundledFiles gave in ReadEntry, without their #face part. The
        // entry is const, so the bytes are copied.
        for (const auto& [name, bytes] : e.fontFiles) font->files[name] = std::make_shared<const std::string>(bytes);
        asset = std::move(font);
      }
      break;
    case AssetType::RichTextFont:
      if (auto font = ParseRichTextFontDescriptor(e.bytes, error)) {
        // outline is null when the descriptor names no font files, and then fontFiles is empty
        // too.
        if (font->outline)
          for (const auto& [name, bytes] : e.fontFiles) font->outline->files[name] = std::make_shared<const std::string>(bytes);
        asset = std::move(font);
      }
      break;
    case AssetType::Material:
      asset = ParseMaterialDescriptor(e.bytes, error);
      break;
    default:
      if (const AssetKinds::Builder* build = AssetKinds::Find(e.entry.type)) {
        asset = (*build)(e.bytes, error);
        break;
      }
      // A kind meant for the main thread ends here as well when it has no registered builder, and
      // gets a message of its own.
      SetError(error, BuildsOnMainThread(e.entry.type) ? "asset type is built on the main thread"
                                                       : "no builder registered for the asset type");
      return nullptr;
  }
  if (asset && asset->name().empty()) asset->SetName(e.entry.address);
  return asset;
}

std::shared_ptr<Asset> BuildOnMainThread(const EntryBytes& e, std::string* error) {
  std::shared_ptr<Asset> asset;
  switch (e.entry.type) {
    case AssetType::DataAsset:
      asset = DataAssetTypes::Read(e.bytes, error);
      break;
    case AssetType::ObjectTemplate:
      if (auto t = ObjectTemplate::Parse(e.bytes, e.entry.address, error)) asset = std::make_shared<ObjectTemplateAsset>(t);
      break;
    case AssetType::Scene:
      if (auto d = SceneDescription::Parse(e.bytes, e.entry.address, error)) asset = std::make_shared<SceneAsset>(d);
      break;
    default:
      // The other kinds work from here as well, so a caller on the main thread need not sort them
      // first. BuildOffThread never calls back, so the two cannot loop.
      return BuildOffThread(e, error);
  }
  if (asset && asset->name().empty()) asset->SetName(e.entry.address);
  return asset;
}

std::shared_ptr<DataAsset> DataAssetTypes::Read(std::string_view json, std::string* error) {
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) {
    SetError(error, "data asset is not a JSON object");
    return nullptr;
  }
  auto type = std::as_const(doc).FindMember("type");
  auto value = std::as_const(doc).FindMember("value");
  // type must be a string, but value may be any JSON type, null included: only its presence is
  // checked.
  if (type == std::as_const(doc).MemberEnd() || !type->value.IsString() || value == std::as_const(doc).MemberEnd()) {
    SetError(error, "data asset without type or value");
    return nullptr;
  }
  auto reader = Readers().find(type->value.GetString());
  if (reader == Readers().end()) {
    SetError(error, std::string("data asset type not registered: ") + type->value.GetString());
    return nullptr;
  }
  // The value lives inside doc, which goes away on return, so a reader must copy what it keeps.
  return reader->second(value->value, error);
}

}  // namespace engine
