/*
 * Turns markup bytes into UTF-16 text plus spans of style. Read scans for angle brackets and hands
 * plain stretches and tag bodies to a Reader, which appends characters and keeps a stack of open
 * tags. Style tags by themselves write no span: Append compares the style in force with the last
 * span before it adds a character, so a style tag around nothing leaves no trace in the spans. The
 * ReadMarkup overloads differ only in which lists of names they ask for.
 */
#include "engine/text/markup.h"

#include <unicode/utf8.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace engine::text {
namespace {

constexpr std::size_t kMaxTagLength = 64;

struct NamedColor {
  std::string_view name;
  std::uint32_t rgba;
};
constexpr NamedColor kColors[] = {
    {"black", 0x000000ff}, {"blue", 0x0000ffff},   {"cyan", 0x00ffffff},   {"green", 0x008000ff},
    {"grey", 0x808080ff},  {"gray", 0x808080ff},   {"magenta", 0xff00ffff}, {"orange", 0xffa500ff},
    {"purple", 0x800080ff}, {"red", 0xff0000ff},   {"white", 0xffffffff},  {"yellow", 0xffff00ff},
};

// An empty string gives 0, and digits past the eighth push the first ones out, so the caller has
// to check the length.
bool Hex(std::string_view s, std::uint32_t& out) {
  out = 0;
  for (char c : s) {
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : (c >= 'a' && c <= 'f')                  ? c - 'a' + 10
            : (c >= 'A' && c <= 'F')                  ? c - 'A' + 10
                                                      : -1;
    if (d < 0) return false;
    out = out * 16 + static_cast<std::uint32_t>(d);
  }
  return true;
}

std::string_view Unquote(std::string_view v) {
  // Only a matching pair is taken off; a lone quote or two different ones stay in the value.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

bool ParseColor(std::string_view v, std::uint32_t& rgba) {
  v = Unquote(v);
  if (!v.empty() && v.front() == '#') {
    std::string_view h = v.substr(1);
    std::uint32_t n = 0;
    if (!Hex(h, n)) return false;
    switch (h.size()) {
      case 3: {
        std::uint32_t r = (n >> 8) & 0xf, g = (n >> 4) & 0xf, b = n & 0xf;
        // A single digit d stands for dd, hence times 17: #f80 gives 15, 8, 0, then 255, 136, 0,
        // so 0xff8800ff.
        rgba = (r * 17) << 24 | (g * 17) << 16 | (b * 17) << 8 | 0xff;
        return true;
      }
      case 6: rgba = n << 8 | 0xff; return true;
      case 8: rgba = n; return true;
      default: return false;
    }
  }
  for (const auto& c : kColors)
    if (c.name == v) {
      rgba = c.rgba;
      return true;
    }
  return false;
}

// "<size=30>" gives 30 px, "<size=150%>" one and a half times the label's size.
bool ParseSize(std::string_view v, SpanStyle& style) {
  v = Unquote(v);
  bool percent = !v.empty() && v.back() == '%';
  if (percent) v.remove_suffix(1);
  // Only a full "px" is taken off: 30px leaves 30, while 30x stays whole and fails below because
  // from_chars stops at the x.
  if (!v.empty() && v.back() == 'x') v.remove_suffix(v.size() >= 2 && v[v.size() - 2] == 'p' ? 2 : 0);
  float n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // Written as !(n > 0) so that a NaN is refused along with zero and negatives.
  if (ec != std::errc() || end != v.data() + v.size() || !(n > 0) || n > 10000) return false;
  if (percent) {
    // Each form resets the other's field, so an inner 150% replaces an outer 30 instead of scaling
    // it.
    style.size = 0;
    style.sizeScale = n / 100.0f;
  } else {
    style.size = n;
    style.sizeScale = 1;
  }
  return true;
}

enum class TagKind { None, Bold, Italic, Color, Size, Link };

class Reader {
 public:
  Reader(std::u16string& text, std::vector<StyleSpan>& spans, std::vector<std::string>* linkIds,
         std::vector<std::string>* spriteNames)
      : text_(text), spans_(spans), linkIds_(linkIds), spriteNames_(spriteNames) {
    // The stack is shared by the thread's readers, so tags left open by the last text are dropped
    // here, and two readers must not be in use at once on one thread.
    stack_.clear();
  }

  void AppendUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const std::int32_t n = static_cast<std::int32_t>(std::min<std::size_t>(s.size(), std::numeric_limits<std::int32_t>::max()));
    std::int32_t i = 0;
    while (i < n) {
      UChar32 c;
      U8_NEXT_OR_FFFD(p, i, n, c);
      Append(c);
    }
  }

  void Append(UChar32 c) {
    // Must come before the character is added, since a new span starts at the current end of the
    // text.
    FlushStyle();
    if (U_IS_BMP(c)) {
      text_.push_back(static_cast<char16_t>(c));
    } else {
      text_.push_back(static_cast<char16_t>(U16_LEAD(c)));
      text_.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }

  // Applies a tag's body (between the angle brackets); false when it is no tag of ours.
  bool Tag(std::string_view body) {
    if (body == "br" || body == "br/" || body == "br /") {
      Append(u'\n');
      return true;
    }
    if (body.starts_with("sprite ")) return Sprite(body.substr(7));
    if (!body.empty() && body.front() == '/') {
      TagKind kind = Kind(body.substr(1), false);
      if (kind == TagKind::None) return false;
      // Searches from the innermost tag outwards and removes just that one: after b then i, a /b
      // ends the bold and leaves the italic open.
      auto it = std::find_if(stack_.rbegin(), stack_.rend(), [&](const Open& o) { return o.kind == kind; });
      if (it == stack_.rend()) return false;
      stack_.erase(std::next(it).base());
      return true;
    }
    std::string_view name = body, value;
    if (auto eq = body.find('='); eq != std::string_view::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
    }
    // An empty value counts as none; a bold or italic tag with a value is refused and stays text.
    TagKind kind = Kind(name, !value.empty());
    if (kind == TagKind::None) return false;
    SpanStyle s = Current();
    switch (kind) {
      case TagKind::Bold: s.bold = true; break;
      case TagKind::Italic: s.italic = true; break;
      case TagKind::Color:
        // s is a copy, so a bad value returns before the stack has changed.
        if (!ParseColor(value, s.rgba)) return false;
        s.hasColor = true;
        break;
      case TagKind::Size:
        if (!ParseSize(value, s)) return false;
        break;
      case TagKind::Link:
        // Counted even without a list. Each link has its own number, so neighbours with the same
        // id still get separate spans.
        s.link = ++links_;
        if (linkIds_) linkIds_->emplace_back(Unquote(value));
        break;
      case TagKind::None: break;
    }
    stack_.push_back({kind, s});
    return true;
  }

 private:
  // "name=x" or "name=\"x\"" after "sprite ": one object character styled as its own span.
  bool Sprite(std::string_view rest) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    if (!rest.starts_with("name=")) return false;
    const std::string_view name = Unquote(rest.substr(5));
    // Names are letters, digits and underscores, as sprite assets look them up.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        }))
      return false;
    ++sprites_;
    if (spriteNames_) spriteNames_->emplace_back(name);
    spriteIndex_ = sprites_;
    Append(kSpriteCharacter);
    // Back to 0, so that the next character does not join the sprite's span.
    spriteIndex_ = 0;
    return true;
  }

  struct Open {
    TagKind kind;
    SpanStyle style;
  };

  static TagKind Kind(std::string_view name, bool hasValue) {
    if (name == "b" && !hasValue) return TagKind::Bold;
    if (name == "i" && !hasValue) return TagKind::Italic;
    if (name == "color") return TagKind::Color;
    if (name == "size") return TagKind::Size;
    if (name == "link") return TagKind::Link;
    return TagKind::None;
  }

  // The style in force is built from the open tags in order, so closing an inner tag of
  // another kind keeps what the outer ones set.
  SpanStyle Current() const {
    // Only the field of a tag's own kind is read back from its saved style. After color, size 30
    // and /color, the size stays and the colour falls back to that of an outer color tag, if one
    // is open.
    SpanStyle s;
    for (const Open& o : stack_) {
      switch (o.kind) {
        case TagKind::Bold: s.bold = true; break;
        case TagKind::Italic: s.italic = true; break;
        case TagKind::Color:
          s.hasColor = true;
          s.rgba = o.style.rgba;
          break;
        case TagKind::Size:
          s.size = o.style.size;
          s.sizeScale = o.style.sizeScale;
          break;
        case TagKind::Link: s.link = o.style.link; break;
        case TagKind::None: break;
      }
    }
    s.sprite = spriteIndex_;
    return s;
  }

  void FlushStyle() {
    SpanStyle s = Current();
    // Equal styles run on in one span: bold closed and opened again at once gives a single span.
    if (spans_.empty() || !(spans_.back().style == s)) {
      if (!spans_.empty() && spans_.back().start == text_.size())
        spans_.back().style = s;
      else
        spans_.push_back({static_cast<std::uint32_t>(text_.size()), s});
    }
  }

  std::u16string& text_;
  std::vector<StyleSpan>& spans_;
  std::vector<std::string>* linkIds_;
  std::vector<std::string>* spriteNames_;
  std::uint32_t links_ = 0;
  std::uint32_t sprites_ = 0, spriteIndex_ = 0;
  // Few tags are open at once; a small vector that lives with the thread keeps reads allocation-free.
  static thread_local std::vector<Open> stack_;
};

thread_local std::vector<Reader::Open> Reader::stack_;

}  // namespace

namespace {
void Read(std::string_view bytes, bool rich, std::u16string& text, std::vector<StyleSpan>& spans,
          std::vector<std::string>* linkIds, std::vector<std::string>* spriteNames) {
  text.clear();
  spans.clear();
  if (linkIds) linkIds->clear();
  if (spriteNames) spriteNames->clear();
  Reader reader(text, spans, linkIds, spriteNames);
  // plainFrom marks the first byte not yet given to the reader, so text passed over by the scan is
  // handed on in one piece. Cutting at a bracket never splits a character, as UTF-8 has no ASCII
  // bytes inside longer sequences.
  std::size_t plainFrom = 0, i = 0;
  while (rich && i < bytes.size()) {
    if (bytes[i] != '<') {
      ++i;
      continue;
    }
    std::size_t close = bytes.find_first_of("<>", i + 1);
    // In "a < b < c" the first bracket meets another opening one before a closing one, so it is
    // text and the scan goes on from the next byte.
    if (close == std::string_view::npos || bytes[close] != '>' || close - i - 1 > kMaxTagLength) {
      ++i;
      continue;
    }
    std::string_view body = bytes.substr(i + 1, close - i - 1);
    // Plain text before the tag goes first, so the tag's style starts after it; a tag that
    // is not ours stays as text.
    reader.AppendUtf8(bytes.substr(plainFrom, i - plainFrom));
    if (!reader.Tag(body)) reader.AppendUtf8(bytes.substr(i, close + 1 - i));
    plainFrom = i = close + 1;
  }
  // Whatever follows the last tag, or the whole input when rich is false.
  reader.AppendUtf8(bytes.substr(plainFrom));
}
}  // namespace

void ReadMarkup(std::string_view bytes, bool rich, std::u16string& text, std::vector<StyleSpan>& spans) {
  Read(bytes, rich, text, spans, nullptr, nullptr);
}

void ReadMarkup(std::string_view bytes, bool rich, std::u16string& text, std::vector<StyleSpan>& spans,
                std::vector<std::string>& linkIds) {
  Read(bytes, rich, text, spans, &linkIds, nullptr);
}

void ReadMarkup(std::string_view bytes, bool rich, std::u16string& text, std::vector<StyleSpan>& spans,
                std::vector<std::string>& linkIds, std::vector<std::string>& spriteNames) {
  Read(bytes, rich, text, spans, &linkIds, &spriteNames);
}

}  // namespace engine::text
