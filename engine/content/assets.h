#pragma once
// Asset objects made by the content system: text assets, textures and sprites (CPU pixels),
// sprite atlases, data assets, audio clips (WAV files, decoded by engine/audio), fonts, rich-text font assets,
// materials, and the JSON descriptions of object templates and scenes. Assets are shared
// objects; the content system keeps them alive while a load handle refers to them.
#include <glm/glm.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {

class ObjectTemplate;
class SceneDescription;

enum class AssetType : std::uint8_t {
  Unknown,
  TextAsset,
  Texture,
  Sprite,
  SpriteAtlas,
  DataAsset,
  ObjectTemplate,
  Scene,
  AudioClip,
  Font,
  RichTextFont,
  Material,
  SkeletonData,  // built by engine/skeletal through AssetKinds
};

std::string_view AssetTypeName(AssetType type);
// Unknown when the name names no type.
AssetType AssetTypeFromName(std::string_view name);

class Asset {
 public:
  explicit Asset(AssetType type) : type_(type) {}
  virtual ~Asset() = default;
  AssetType type() const { return type_; }
  const std::string& name() const { return name_; }
  void SetName(std::string_view name) { name_ = name; }

 private:
  AssetType type_;
  std::string name_;
};

class TextAsset : public Asset {
 public:
  explicit TextAsset(std::string bytes) : Asset(AssetType::TextAsset), bytes_(std::move(bytes)) {}
  // The raw bytes; text() is the same bytes read as UTF-8.
  const std::string& bytes() const { return bytes_; }
  std::string_view text() const { return bytes_; }

 private:
  std::string bytes_;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Pixel formats by the names content and scripts use. Textures made here are RGBA32.
enum class TextureFormat : std::int32_t {
  Alpha8 = 1, RGB24 = 3, RGBA32 = 4, ARGB32 = 5, RGB565 = 7, ETC_RGB4 = 34, ETC2_RGBA8 = 47, ASTC_4x4 = 48,
  ASTC_8x8 = 51
};
std::string_view TextureFormatName(TextureFormat format);
// Unknown names read as false.
bool TextureFormatFromName(std::string_view name, TextureFormat& out);

class Texture2D : public Asset {
 public:
  // The largest width or height a texture may have.
  static constexpr int kMaxSide = 8192;
  // Null (with an error line) when a side is above kMaxSide.
  static std::shared_ptr<Texture2D> Create(int width, int height);
  Texture2D() : Asset(AssetType::Texture) {}
  int width() const { return width_; }
  int height() const { return height_; }
  // RGBA8, rows from the top.
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  // Counts as a change of the pixels (see version()).
  std::uint8_t* mutablePixels() {
    ++version_;
    return pixels_.data();
  }
  // Grows whenever the pixels may have changed (Resize, SetPixel, LoadImage, mutablePixels),
  // so a renderer uploads a texture again only after a change.
  std::uint64_t version() const { return version_; }
  glm::u8vec4 GetPixel(int x, int y) const;
  // Outside the texture: nothing.
  void SetPixel(int x, int y, glm::u8vec4 rgba);
  TextureFormat format() const { return TextureFormat::RGBA32; }
  // False (the texture unchanged) when a side is above kMaxSide; negative sides count 0.
  bool Resize(int width, int height);
  // Decodes a PNG (or any format stb_image reads); the texture takes the image's size.
  // False with the reason when the data is not an image or a side is above kMaxSide.
  bool LoadImage(std::string_view encoded, std::string* error = nullptr);
  // The pixels as PNG bytes (RGBA, 8 bits a channel); empty for an empty texture.
  std::string EncodeToPNG() const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::uint64_t version_ = 0;
};

class Sprite : public Asset {
 public:
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect, glm::vec2 pivot,
                                        std::shared_ptr<Texture2D> alphaTexture = nullptr);
  Sprite() : Asset(AssetType::Sprite) {}
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  const std::shared_ptr<Texture2D>& alphaTexture() const { return alphaTexture_; }
  const Rect& rect() const { return rect_; }
  // Normalised pivot (0.5, 0.5 is the centre).
  glm::vec2 pivot() const { return pivot_; }
  // Texture pixels per world unit (100 unless the importer says otherwise).
  float pixelsPerUnit() const { return pixelsPerUnit_; }
  void SetPixelsPerUnit(float ppu) { pixelsPerUnit_ = ppu > 0 ? ppu : pixelsPerUnit_; }
  // The nine-slice border in pixels: left, bottom, right, top.
  glm::vec4 border() const { return border_; }
  void SetBorder(glm::vec4 border) { border_ = glm::max(border, glm::vec4(0.0f)); }

 private:
  std::shared_ptr<Texture2D> texture_;
  std::shared_ptr<Texture2D> alphaTexture_;
  Rect rect_;
  glm::vec2 pivot_{0.5f, 0.5f};
  float pixelsPerUnit_ = 100.0f;
  glm::vec4 border_{0.0f};
};

class SpriteAtlas : public Asset {
 public:
  SpriteAtlas() : Asset(AssetType::SpriteAtlas) {}
  const std::string& tag() const { return tag_; }
  void SetTag(std::string_view tag) { tag_ = tag; }
  void Add(std::shared_ptr<Sprite> sprite) { sprites_.push_back(std::move(sprite)); }
  std::size_t spriteCount() const { return sprites_.size(); }
  // The sprite of that name, or null.
  std::shared_ptr<Sprite> GetSprite(std::string_view name) const;
  const std::vector<std::shared_ptr<Sprite>>& sprites() const { return sprites_; }

 private:
  std::string tag_;
  std::vector<std::shared_ptr<Sprite>> sprites_;
};

class AudioClip : public Asset {
 public:
  AudioClip() : Asset(AssetType::AudioClip) {}
  // Reads a RIFF/WAVE header ("fmt " and "data" chunks) and keeps the file's bytes for the
  // audio layer to decode. Null with the reason when malformed.
  static std::shared_ptr<AudioClip> FromWav(std::string_view bytes, std::string* error = nullptr);
  // Reads an Ogg Vorbis stream's identification header (channels, rate) and its last page's
  // granule position (length); keeps the bytes like FromWav. Null with the reason when malformed.
  static std::shared_ptr<AudioClip> FromOgg(std::string_view bytes, std::string* error = nullptr);
  // FromOgg for bytes starting "OggS", else FromWav.
  static std::shared_ptr<AudioClip> FromEncoded(std::string_view bytes, std::string* error = nullptr);
  // The encoded file as it came from the content.
  const std::string& bytes() const { return bytes_; }
  // The audio layer's decoded form of the bytes, made at first play (main thread only).
  const std::shared_ptr<void>& decoded() const { return decoded_; }
  void SetDecoded(std::shared_ptr<void> decoded) const { decoded_ = std::move(decoded); }
  float length() const { return length_; }
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  int samples() const { return samples_; }
  int bitsPerSample() const { return bits_; }

 private:
  float length_ = 0;
  int channels_ = 0;
  int frequency_ = 0;
  int samples_ = 0;
  int bits_ = 0;
  std::string bytes_;
  mutable std::shared_ptr<void> decoded_;
};

// A font described by a JSON descriptor {"familyName", "fontSize", "lineHeight", "file", "boldFile",
// "fallbacks": [...]}. "file", "boldFile" and each fallback name a font file: "system:<file>[#face]"
// under the configured font folders, or "<file>[#face]" stored in the asset's own bundle (listed in
// its "files"), whose bytes are read with the asset. Without "file" the descriptor names no outline.
class Font : public Asset {
 public:
  Font() : Asset(AssetType::Font) {}
  std::string familyName;
  int fontSize = 0;
  float lineHeight = 0;
  std::string file;
  std::string boldFile;  // empty: synthetic bold
  std::vector<std::string> fallbacks;
  // Bundled font files by name (the part before '#').
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> files;
  // The bundled file names a descriptor refers to (system fonts are not among them).
  static std::vector<std::string> BundledFiles(std::string_view descriptorJson);
};

// A rich-text font asset: {"familyName", "pointSize", "atlas" (texture file), "material", and the
// outline files as a Font descriptor names them: "file", "boldFile", "fallbacks": [...] (for
// example Latin, CJK and symbol faces, tried in order)}. `outline` is that font, null when the
// descriptor names no "file" (labels then use the default UI font).
class RichTextFont : public Asset {
 public:
  RichTextFont() : Asset(AssetType::RichTextFont) {}
  std::string familyName;
  float pointSize = 0;
  std::string atlas;
  std::string material;
  std::shared_ptr<Font> outline;
};

// A material: {"shader", "color": [r,g,b,a], "floats": {..}, "textures": {..}}.
// At run time a material also carries vector and texture values and shader keywords, which
// the render layer's CPU kernels read; "_MainTex" is the main texture.
class Material : public Asset {
 public:
  Material() : Asset(AssetType::Material) {}
  std::string shader;
  glm::vec4 color{1.0f};
  std::map<std::string, float, std::less<>> floats;
  std::map<std::string, std::string> textures;  // texture names from the descriptor
  std::map<std::string, glm::vec4, std::less<>> vectors;
  std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> textureValues;
  std::set<std::string, std::less<>> keywords;

  void SetFloat(std::string_view name, float value) { floats.insert_or_assign(std::string(name), value); }
  float GetFloat(std::string_view name) const {
    auto it = floats.find(name);
    return it == floats.end() ? 0.0f : it->second;
  }
  void SetVector(std::string_view name, glm::vec4 value) { vectors.insert_or_assign(std::string(name), value); }
  glm::vec4 GetVector(std::string_view name) const {
    auto it = vectors.find(name);
    return it == vectors.end() ? glm::vec4(0.0f) : it->second;
  }
  void SetTexture(std::string_view name, std::shared_ptr<Texture2D> texture) {
    textureValues.insert_or_assign(std::string(name), std::move(texture));
  }
  std::shared_ptr<Texture2D> GetTexture(std::string_view name) const {
    auto it = textureValues.find(name);
    return it == textureValues.end() ? nullptr : it->second;
  }
  std::shared_ptr<Texture2D> mainTexture() const { return GetTexture("_MainTex"); }
  void SetMainTexture(std::shared_ptr<Texture2D> texture) { SetTexture("_MainTex", std::move(texture)); }
  void EnableKeyword(std::string_view keyword) { keywords.emplace(keyword); }
  void DisableKeyword(std::string_view keyword) {
    if (auto it = keywords.find(keyword); it != keywords.end()) keywords.erase(it);
  }
  bool IsKeywordEnabled(std::string_view keyword) const { return keywords.contains(keyword); }
};

// A data asset: JSON read into a registered type (see DataAssetTypes).
class DataAsset : public Asset {
 public:
  DataAsset(std::string typeName, std::type_index valueType, std::shared_ptr<void> value)
      : Asset(AssetType::DataAsset), typeName_(std::move(typeName)), valueType_(valueType), value_(std::move(value)) {}
  const std::string& typeName() const { return typeName_; }
  // The value when it is of type T, else null.
  template <typename T>
  T* As() const {
    return valueType_ == std::type_index(typeid(T)) ? static_cast<T*>(value_.get()) : nullptr;
  }

 private:
  std::string typeName_;
  std::type_index valueType_;
  std::shared_ptr<void> value_;
};

// An object template or a scene, parsed from its JSON description.
class ObjectTemplateAsset : public Asset {
 public:
  explicit ObjectTemplateAsset(std::shared_ptr<const ObjectTemplate> t)
      : Asset(AssetType::ObjectTemplate), template_(std::move(t)) {}
  const std::shared_ptr<const ObjectTemplate>& objectTemplate() const { return template_; }

 private:
  std::shared_ptr<const ObjectTemplate> template_;
};

class SceneAsset : public Asset {
 public:
  explicit SceneAsset(std::shared_ptr<const SceneDescription> d) : Asset(AssetType::Scene), description_(std::move(d)) {}
  const std::shared_ptr<const SceneDescription>& description() const { return description_; }

 private:
  std::shared_ptr<const SceneDescription> description_;
};

// Descriptor parsers (JSON text); null with the reason on a malformed descriptor.
std::shared_ptr<Font> ParseFontDescriptor(std::string_view json, std::string* error = nullptr);
std::shared_ptr<RichTextFont> ParseRichTextFontDescriptor(std::string_view json, std::string* error = nullptr);
std::shared_ptr<Material> ParseMaterialDescriptor(std::string_view json, std::string* error = nullptr);

}  // namespace engine
