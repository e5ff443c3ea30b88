/*
 * Looks up texts in the stored language's built-in JSON file, without needing a LocalizationModel
 * instance. The first GetText runs Load and marks it done even if it failed, so a missing file is
 * not tried again on each call. Clear drops the table and the mark, so the next GetText reads the
 * file of the language stored by then.
 */
#include "host/localization/pre_init_localization.h"

#include <rapidjson/document.h>

#include "engine/core/log.h"
#include "engine/ui/builtin_assets.h"
#include "host/localization/localization_model.h"
#include "host/localization/text_key.h"

using vorlan::Language;

std::string_view PreInitLocalization::FileName(Language language) {
  switch (language) {
    case Language::ZH_CN: return "game_text_cn";
    case Language::ZH_TW: return "game_text_tw";
    case Language::ES: return "game_text_es";
    case Language::FR: return "game_text_fr";
    case Language::DE: return "game_text_de";
    case Language::RU: return "game_text_ru";
    case Language::KO: return "game_text_ko";
    case Language::JA: return "game_text_jp";
    case Language::PT: return "game_text_pt";
    case Language::IT: return "game_text_it";
    case Language::EN_US: break;
  }
  return "game_text_en";
}

void PreInitLocalization::Load() {
  const std::string name(FileName(LocalizationModel::CachedLanguage()));
  auto asset = engine::BuiltinAssets::LoadText(kFolder + name);
  if (!asset || asset->text().empty()) {
    engine::Log::Error("[PreInitLocalization] no such file - " + name);
    return;
  }
  rapidjson::Document doc;
  doc.Parse(asset->text().data(), asset->text().size());
  // Parse copied the strings into the document, so the asset can go before the members are read.
  engine::BuiltinAssets::Unload(asset);
  if (doc.HasParseError() || !doc.IsObject()) {
    engine::Log::Error("[PreInitLocalization] not a JSON object - " + name);
    return;
  }
  TextTable table;
  for (const auto& member : doc.GetObject()) {
    // Members that are not strings are skipped; of duplicate keys the last one wins.
    if (!member.value.IsString()) continue;
    table.insert_or_assign(std::string(member.name.GetString(), member.name.GetStringLength()),
                           std::string(member.value.GetString(), member.value.GetStringLength()));
  }
  _textDic = std::move(table);
}

std::string PreInitLocalization::GetText(std::string_view key, std::span<const vorlan::FormatArg> args) {
  if (!_bInited) {
    Load();
    _bInited = true;
  }
  const vorlan::TextKey normal(key, true);
  if (_textDic) {
    auto it = _textDic->find(normal.view());
    if (it != _textDic->end() && !it->second.empty()) {
      // Without arguments the text is returned as it stands, so its braces are not interpreted.
      if (args.empty()) return it->second;
      std::string out;
      vorlan::CompositeFormatError error;
      if (vorlan::CompositeFormat(it->second, args, out, &error)) return out;
      // insert reports true only for a new key, which limits the warning to one per key until
      // Clear.
      if (formatWarned_.insert(it->first).second)
        engine::Log::Warning("[PreInitLocalization] cannot format " + it->first + " at " +
                             std::to_string(error.position) + ": " + error.reason);
      return it->second;
    }
  }
  // A missing or empty text shows as its key followed by the arguments: key "Tip" with 5 and "a"
  // gives "Tip, 5, a".
  std::string out(normal.view());
  std::string item;
  for (const auto& arg : args) {
    item.clear();
    vorlan::FormatValue(arg, {}, item);
    out += ", ";
    out += item;
  }
  return out;
}

void PreInitLocalization::Clear() {
  _textDic.reset();
  _bInited = false;
  formatWarned_.clear();
}
