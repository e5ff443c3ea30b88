// Loads arbitrary bytes as a dictionary file. A well-formed image must load exactly (checked
// against a small reference reader written here), a damaged one must leave the dictionary empty
// and the file deleted; a loaded dictionary must save and load back unchanged.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "host/storage/simple_string_dict.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

struct Image {
  std::int32_t version = 0;
  Entries entries;  // first-insertion order, later value wins
};

std::uint32_t Le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::optional<std::string> TakeText(const std::string& b, std::size_t& at) {
  if (b.size() - at < 4) return std::nullopt;
  const std::uint32_t n = Le32(b, at);
  at += 4;
  if (n > 0x7fffffffu || n > b.size() - at) return std::nullopt;
  std::string text = b.substr(at, n);
  at += n;
  return text;
}

std::optional<Image> Reference(const std::string& b) {
  if (b.size() < 4) return std::nullopt;
  Image image;
  image.version = static_cast<std::int32_t>(Le32(b, 0));
  for (std::size_t at = 4; at < b.size();) {
    auto key = TakeText(b, at);
    if (!key) return std::nullopt;
    auto value = TakeText(b, at);
    if (!value) return std::nullopt;
    bool replaced = false;
    for (auto& e : image.entries) {
      if (e.first == *key) {
        e.second = *value;
        replaced = true;
      }
    }
    if (!replaced) image.entries.emplace_back(std::move(*key), std::move(*value));
  }
  return image;
}

Entries Loaded(SQLiteHelper::SimpleStringDict& dict) {
  Entries out;
  for (const auto& [k, v] : dict.GetDataDict()) out.emplace_back(k, v);
  return out;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

const std::filesystem::path& Directory() {
  // One directory per process, reused by every input; it stays behind after a run (libFuzzer
  // ends without running exit hooks), holding at most one small file.
  static const std::filesystem::path dir = [] {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("vorlan-dict-fuzz-" + std::to_string(getpid()));
    engine::Paths::Configure({path, path / "app", path / "res"});
    engine::Log::SetStderr(false);
    return path;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = Directory() / "input.bin";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::optional<Image> expected = Reference(bytes);
  auto dict = SQLiteHelper::SimpleStringDict::Create("input.bin");
  if (!expected) {
    Check(dict->IsEmpty());
    Check(dict->formatVersion() == 1);
    Check(!std::filesystem::exists(file));
    return 0;
  }
  Check(dict->formatVersion() == expected->version);
  Check(Loaded(*dict) == expected->entries);
  Check(std::filesystem::exists(file));

  dict->Serialize();
  auto reloaded = SQLiteHelper::SimpleStringDict::Create("input.bin");
  Check(reloaded->formatVersion() == expected->version);
  Check(Loaded(*reloaded) == expected->entries);
  return 0;
}
