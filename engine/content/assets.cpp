/*
 * Turns encoded bytes and JSON descriptors into runtime assets, and maps asset types and texture
 * formats to and from their names. Textures are decoded to four bytes a pixel and carry a version
 * that goes up when their pixels change. Audio clips have only their headers read here and keep
 * the encoded file, which the audio device decodes at first play. The descriptor parsers record
 * file names only; Font::BundledFiles lists the font files to fetch, and the asset builder
 * attaches their bytes. Parsers and decoders answer bad input with null or false and an optional
 * reason.
 */
#include "engine/content/assets.h"
#include "engine/core/log.h"

#include <algorithm>

#include <rapidjson/document.h>

#include <utility>
#include <stb_image.h>
#include <stb_image_write.h>

#include <array>
#include <cstring>

namespace engine {
namespace {
// Both lookups scan this table; a type missing from it is named Unknown and cannot be found by its
// name.
constexpr std::array<std::pair<AssetType, std::string_view>, 12> kTypeNames{{
    {AssetType::TextAsset, "TextAsset"},
    {AssetType::Texture, "Texture"},
    {AssetType::Sprite, "Sprite"},
    {AssetType::SpriteAtlas, "SpriteAtlas"},
    {AssetType::DataAsset, "DataAsset"},
    {AssetType::ObjectTemplate, "ObjectTemplate"},
    {AssetType::Scene, "Scene"},
    {AssetType::AudioClip, "AudioClip"},
    {AssetType::Font, "Font"},
    {AssetType::RichTextFont, "RichTextFont"},
    {AssetType::Material, "Material"},
    {AssetType::SkeletonData, "SkeletonData"},
}};

void SetError(std::string* error, std::string_view what) {
  if (error) *error = what;
}

bool ParseObject(std::string_view json, rapidjson::Document& doc, std::string* error) {
  doc.Parse(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) {
    SetError(error, "descriptor is not a JSON object");
    return false;
  }
  return true;
}

std::string GetString(const rapidjson::Value& v, const char* name) {
  auto it = v.FindMember(name);
  // A missing member and one of the wrong type both give an empty string, so callers test for
  // emptiness alone. The explicit length keeps zero characters inside the text.
  return it != v.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength())
                                                     : std::string();
}

double GetNumber(const rapidjson::Value& v, const char* name, double fallback = 0) {
  auto it = v.FindMember(name);
  return it != v.MemberEnd() && it->value.IsNumber() ? it->value.GetDouble() : fallback;
}

std::vector<std::string> GetStrings(const rapidjson::Value& v, const char* name) {
  std::vector<std::string> out;
  auto it = v.FindMember(name);
  if (it == v.MemberEnd() || !it->value.IsArray()) return out;
  for (const auto& item : it->value.GetArray())
    if (item.IsString()) out.emplace_back(item.GetString(), item.GetStringLength());
  return out;
}

// "<file>[#face]" without its face; empty for a system font.
std::string_view BundledName(std::string_view spec) {
  if (spec.empty() || spec.starts_with("system:")) return {};
  // Without a # find gives npos and the whole spec is kept; fonts.ttc#1 becomes fonts.ttc. The
  // result is a view into spec.
  return spec.substr(0, spec.find('#'));
}

std::uint32_t ReadLe(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  // Goes from the highest byte down, so the result does not depend on the machine's byte order: 44
  // AC 00 00 gives 0xAC44, which is 44100. The result holds at most 4 bytes, and the caller must
  // make sure they exist.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
}  // namespace

std::string_view AssetTypeName(AssetType type) {
  for (const auto& [t, name] : kTypeNames)
    if (t == type) return name;
  return "Unknown";
}

AssetType AssetTypeFromName(std::string_view name) {
  for (const auto& [t, n] : kTypeNames)
    if (n == name) return t;
  return AssetType::Unknown;
}

namespace {
struct FormatName {
  TextureFormat format;
  std::string_view name;
};
constexpr FormatName kFormatNames[] = {
    {TextureFormat::Alpha8, "Alpha8"},       {TextureFormat::RGB24, "RGB24"},
    {TextureFormat::RGBA32, "RGBA32"},       {TextureFormat::ARGB32, "ARGB32"},
    {TextureFormat::RGB565, "RGB565"},       {TextureFormat::ETC_RGB4, "ETC_RGB4"},
    {TextureFormat::ETC2_RGBA8, "ETC2_RGBA8"}, {TextureFormat::ASTC_4x4, "ASTC_4x4"},
    {TextureFormat::ASTC_8x8, "ASTC_8x8"},
};
}  // namespace

std::string_view TextureFormatName(TextureFormat format) {
  for (const FormatName& f : kFormatNames)
    if (f.format == format) return f.name;
  return "Unknown";
}

bool TextureFormatFromName(std::string_view name, TextureFormat& out) {
  for (const FormatName& f : kFormatNames)
    if (f.name == name) {
      out = f.format;
      return true;
    }
  return false;
}

std::shared_ptr<Texture2D> Texture2D::Create(int width, int height) {
  auto texture = std::make_shared<Texture2D>();
  if (!texture->Resize(width, height)) {
    Log::Error("[Texture] " + std::to_string(width) + "x" + std::to_string(height) + " is above the side limit of " +
               std::to_string(kMaxSide));
    return nullptr;
  }
  return texture;
}

bool Texture2D::Resize(int width, int height) {
  // The limit is tested before anything changes, so a refused resize leaves the old picture and
  // version. Negative sides become 0 below, which makes an empty texture.
  if (width > kMaxSide || height > kMaxSide) return false;
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
  ++version_;
  // Old pixels are not carried over: every byte becomes 0. A 3x2 texture takes 3 * 2 * 4 = 24
  // bytes; the cast makes the product a size_t before it can overflow an int.
  pixels_.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
  return true;
}

glm::u8vec4 Texture2D::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  // Rows follow each other without padding: in a texture 4 wide, pixel (1, 2) starts at byte (2 *
  // 4 + 1) * 4 = 36.
  const std::uint8_t* p = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

std::string Texture2D::EncodeToPNG() const {
  std::string png;
  if (width_ <= 0 || height_ <= 0) return png;
  auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  // stb hands over the PNG through append, possibly in parts; on failure whatever arrived is
  // dropped, so the result is a whole file or empty.
  if (stbi_write_png_to_func(append, &png, width_, height_, 4, pixels_.data(), width_ * 4) == 0) png.clear();
  return png;
}

void Texture2D::SetPixel(int x, int y, glm::u8vec4 rgba) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  ++version_;
  std::uint8_t* p = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
  p[0] = rgba.r;
  p[1] = rgba.g;
  p[2] = rgba.b;
  p[3] = rgba.a;
}

bool Texture2D::LoadImage(std::string_view encoded, std::string* error) {
  if (encoded.size() > static_cast<std::size_t>(INT32_MAX)) {
    SetError(error, "image too large");
    return false;
  }
  int w = 0, h = 0, channels = 0;
  // The last argument asks for four channels whatever the file holds, which is why w * h * 4 bytes
  // are copied below; channels receives the file's own count.
  unsigned char* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(encoded.data()),
                                              static_cast<int>(encoded.size()), &w, &h, &channels, 4);
  if (!data) {
    const char* reason = stbi_failure_reason();
    SetError(error, std::string("image decode failed: ") + (reason ? reason : "unknown"));
    return false;
  }
  if (w > kMaxSide || h > kMaxSide) {
    stbi_image_free(data);
    SetError(error, "image side above " + std::to_string(kMaxSide));
    return false;
  }
  // Nothing is stored until the checks have passed, so a failed load keeps the previous picture.
  width_ = w;
  height_ = h;
  ++version_;
  pixels_.assign(data, data + static_cast<std::size_t>(w) * h * 4);
  stbi_image_free(data);
  return true;
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, glm::vec2 pivot,
                                       std::shared_ptr<Texture2D> alphaTexture) {
  auto sprite = std::make_shared<Sprite>();
  sprite->texture_ = std::move(texture);
  sprite->alphaTexture_ = std::move(alphaTexture);
  sprite->rect_ = rect;
  sprite->pivot_ = pivot;
  return sprite;
}

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(std::string_view name) const {
  for (const auto& s : sprites_)
    if (s->name() == name) return s;
  return nullptr;
}

std::shared_ptr<AudioClip> AudioClip::FromWav(std::string_view bytes, std::string* error) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  if (n < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
    SetError(error, "not a RIFF/WAVE file");
    return nullptr;
  }
  int channels = 0, frequency = 0, bits = 0, blockAlign = 0;
  bool haveFormat = false;
  std::size_t offset = 12;
  // Each chunk is a 4-byte id, a 4-byte size and a body. The walk needs fmt before data and ends
  // at the first data chunk.
  while (offset + 8 <= n) {
    const std::uint32_t size = ReadLe(p + offset + 4, 4);
    const unsigned char* body = p + offset + 8;
    const std::size_t available = n - offset - 8;
    if (std::memcmp(p + offset, "fmt ", 4) == 0) {
      if (size < 16 || available < 16) break;
      channels = static_cast<int>(ReadLe(body + 2, 2));
      frequency = static_cast<int>(ReadLe(body + 4, 4));
      blockAlign = static_cast<int>(ReadLe(body + 12, 2));
      bits = static_cast<int>(ReadLe(body + 14, 2));
      haveFormat = true;
    } else if (std::memcmp(p + offset, "data", 4) == 0) {
      // A rate above INT32_MAX has turned negative in the cast and is refused here along with
      // zero, so the divisions below never see a zero.
      if (!haveFormat || channels <= 0 || frequency <= 0 || blockAlign <= 0) break;
      // A cut-off file counts what it has: if the chunk claims 1000 bytes but 400 remain, a
      // blockAlign of 4 gives 100 samples.
      const std::size_t dataBytes = size < available ? size : available;
      auto clip = std::make_shared<AudioClip>();
      clip->channels_ = channels;
      clip->frequency_ = frequency;
      clip->bits_ = bits;
      clip->samples_ = static_cast<int>(dataBytes / static_cast<std::size_t>(blockAlign));
      clip->length_ = static_cast<float>(clip->samples_) / static_cast<float>(frequency);
      clip->bytes_.assign(bytes);
      return clip;
    }
    // A body of odd size is followed by one padding byte: size 5 advances 8 + 5 + 1 = 14.
    const std::size_t advance = 8 + static_cast<std::size_t>(size) + (size & 1);
    if (advance > n - offset) break;
    offset += advance;
  }
  SetError(error, "WAVE file without a valid fmt and data chunk");
  return nullptr;
}

std::shared_ptr<AudioClip> AudioClip::FromOgg(std::string_view bytes, std::string* error) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  // First page: 27-byte header, its segment table, then the identification packet
  // (type 1, "vorbis", version, channels, rate).
  if (n < 27 || std::memcmp(p, "OggS", 4) != 0) {
    SetError(error, "not an Ogg stream");
    return nullptr;
  }
  // Byte 26 counts the entries of the segment table, one byte each. With one entry the packet
  // starts at 28, its channel count is at 39 and its rate at 40..43, so 44 bytes are needed, just
  // what packet + 16 asks for.
  const std::size_t packet = 27 + static_cast<std::size_t>(p[26]);
  if (n < packet + 16 || p[packet] != 1 || std::memcmp(p + packet + 1, "vorbis", 6) != 0) {
    SetError(error, "Ogg stream without a Vorbis identification header");
    return nullptr;
  }
  const int channels = p[packet + 11];
  const auto frequency = static_cast<int>(ReadLe(p + packet + 12, 4));
  if (channels <= 0 || frequency <= 0) {
    SetError(error, "Vorbis header without channels or rate");
    return nullptr;
  }
  // The last page's granule position is the stream's length in samples.
  std::uint64_t granule = 0;
  // Searches backwards for the last page header. The first position tried is n - 27, so a full
  // header fits: 100 bytes start at 73. The first page was checked above, so the search ends at 0
  // at the latest.
  for (std::size_t at = n - 27 + 1; at-- > 0;)
    if (std::memcmp(p + at, "OggS", 4) == 0) {
      granule = ReadLe(p + at + 6, 4) | static_cast<std::uint64_t>(ReadLe(p + at + 10, 4)) << 32;
      break;
    }
  auto clip = std::make_shared<AudioClip>();
  clip->channels_ = channels;
  clip->frequency_ = frequency;
  clip->bits_ = 16;  // decoded form
  // A position too large for an int gives 0 samples and a length of 0; the clip is still returned
  // and keeps its bytes.
  clip->samples_ = granule > 0x7fffffffu ? 0 : static_cast<int>(granule);
  clip->length_ = static_cast<float>(clip->samples_) / static_cast<float>(frequency);
  clip->bytes_.assign(bytes);
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromEncoded(std::string_view bytes, std::string* error) {
  // Whatever does not begin with OggS is tried as WAVE, so an unknown format reports the RIFF/WAVE
  // error.
  return bytes.starts_with("OggS") ? FromOgg(bytes, error) : FromWav(bytes, error);
}

std::shared_ptr<Font> ParseFontDescriptor(std::string_view json, std::string* error) {
  rapidjson::Document doc;
  if (!ParseObject(json, doc, error)) return nullptr;
  auto font = std::make_shared<Font>();
  font->familyName = GetString(doc, "familyName");
  font->fontSize = static_cast<int>(GetNumber(doc, "fontSize"));
  font->lineHeight = static_cast<float>(GetNumber(doc, "lineHeight"));
  font->file = GetString(doc, "file");
  font->boldFile = GetString(doc, "boldFile");
  font->fallbacks = GetStrings(doc, "fallbacks");
  // A descriptor may name no file at all, but a bold file or fallbacks need a main file beside
  // them.
  if (font->file.empty() && (!font->boldFile.empty() || !font->fallbacks.empty())) {
    SetError(error, "font descriptor with a bold file or fallbacks but no file");
    return nullptr;
  }
  return font;
}

std::vector<std::string> Font::BundledFiles(std::string_view descriptorJson) {
  std::vector<std::string> out;
  rapidjson::Document doc;
  if (!ParseObject(descriptorJson, doc, nullptr)) return out;
  auto add = [&](std::string_view spec) {
    const std::string_view name = BundledName(spec);
    // A file of a.ttf#0 and a boldFile of a.ttf#1 share one bundled file, so it is listed once.
    // name is a view into spec, so emplace_back has to copy it.
    if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) out.emplace_back(name);
  };
  add(GetString(doc, "file"));
  add(GetString(doc, "boldFile"));
  for (const std::string& spec : GetStrings(doc, "fallbacks")) add(spec);
  return out;
}

std::shared_ptr<RichTextFont> ParseRichTextFontDescriptor(std::string_view json, std::string* error) {
  rapidjson::Document doc;
  if (!ParseObject(json, doc, error)) return nullptr;
  auto font = std::make_shared<RichTextFont>();
  font->familyName = GetString(doc, "familyName");
  font->pointSize = static_cast<float>(GetNumber(doc, "pointSize"));
  font->atlas = GetString(doc, "atlas");
  font->material = GetString(doc, "material");
  if (!GetString(doc, "file").empty() || !GetString(doc, "boldFile").empty() || !GetStrings(doc, "fallbacks").empty()) {
    font->outline = ParseFontDescriptor(json, error);
    if (!font->outline) return nullptr;
    font->outline->familyName = font->familyName;
    // The size comes from pointSize, not from a fontSize member, and is cut to a whole number:
    // 36.5 gives 36.
    font->outline->fontSize = static_cast<int>(font->pointSize);
  }
  return font;
}

std::shared_ptr<Material> ParseMaterialDescriptor(std::string_view json, std::string* error) {
  rapidjson::Document doc;
  if (!ParseObject(json, doc, error)) return nullptr;
  auto material = std::make_shared<Material>();
  material->shader = GetString(doc, "shader");
  auto color = std::as_const(doc).FindMember("color");
  if (color != std::as_const(doc).MemberEnd() && color->value.IsArray() && color->value.Size() == 4) {
    for (rapidjson::SizeType i = 0; i < 4; ++i)
      if (color->value[i].IsNumber()) material->color[static_cast<int>(i)] = color->value[i].GetFloat();
  }
  if (auto floats = std::as_const(doc).FindMember("floats"); floats != std::as_const(doc).MemberEnd() && floats->value.IsObject()) {
    // Members of other types are skipped without an error; of two with the same name the later one
    // stands.
    for (const auto& m : floats->value.GetObject())
      if (m.value.IsNumber()) material->floats[m.name.GetString()] = m.value.GetFloat();
  }
  if (auto textures = std::as_const(doc).FindMember("textures"); textures != std::as_const(doc).MemberEnd() && textures->value.IsObject()) {
    for (const auto& m : textures->value.GetObject())
      if (m.value.IsString()) material->textures[m.name.GetString()] = m.value.GetString();
  }
  return material;
}

}  // namespace engine
