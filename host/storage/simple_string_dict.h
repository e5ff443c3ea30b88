#pragma once
// A small persistent text-to-text dictionary in one binary file in the writable data directory.
//
// File layout, little-endian: a signed 32-bit format version, then to the end of the file
// entries of (32-bit key length, key bytes, 32-bit value length, value bytes), texts in UTF-8.
// Saving writes a temporary sibling and renames it over the file, so an interrupted save leaves
// the previous file whole. A damaged file is deleted and the dictionary starts empty; failures
// are logged with "[File][SimpleStringDict]" and never reach the caller. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/storage/ordered_string_map.h"

namespace SQLiteHelper {

class SimpleStringDict {
 public:
  static constexpr std::int32_t DATA_FORMAT_VERSION = 1;

  // A dictionary for <writable data directory>/<fileName>, loaded from the file when it exists;
  // temporary files of its saves that never finished are removed first.
  static std::unique_ptr<SimpleStringDict> Create(std::string_view fileName);

  // Writes the whole file.
  void Serialize();

  bool HasKey(std::string_view key) const { return m_dataDict.Contains(key); }
  // The value, or empty text when the key is absent.
  std::string Get(std::string_view key) const;
  // The live map.
  OrderedStringMap& GetDataDict() { return m_dataDict; }
  bool IsEmpty() const { return m_dataDict.empty(); }
  // In memory only; Serialize() saves.
  void Set(std::string_view key, std::string_view value) { m_dataDict.Set(key, value); }
  // Saves when an entry was removed.
  void Remove(std::string_view key);
  // Empties the map and saves.
  void Clear();

  // The map as one JSON object of string members.
  std::string ToJson() const;
  // Empties the map, then fills it from a JSON object of string members (not saved). Empty text
  // leaves it empty. False for anything else, with the map left empty.
  bool FromJson(std::string_view json);

  // Both delete the file.
  void ReadException();
  void ParseException();

  std::int32_t formatVersion() const { return formatVersion_; }
  const std::string& FilePath() const { return m_filePath; }

  // Parses a whole file image into *entries (a repeated key keeps the later value). On a damaged
  // image returns false with *entries untouched, *error describing the fault and *failOffset at
  // the start of the entry that could not be read.
  static bool ParseFile(std::string_view bytes, std::int32_t* version, OrderedStringMap* entries, std::string* error,
                        std::size_t* failOffset);
  // The file image of a version and entries; false when a text is too long for its 32-bit length.
  static bool EncodeFile(std::int32_t version, const OrderedStringMap& entries, std::string* bytes);

 private:
  explicit SimpleStringDict(std::string_view fileName);
  void Init(std::string_view fileName);
  void DeleteFile();

  std::int32_t formatVersion_ = DATA_FORMAT_VERSION;
  std::string m_fileName;
  OrderedStringMap m_dataDict;
  std::string m_filePath;
};

}  // namespace SQLiteHelper
