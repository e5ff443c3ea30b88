/*
 * Keeps a base text, at first the version, and rebuilds the label from it, so successive error
 * codes replace each other.
 */
#include "host/boot/debug_info.h"

#include "host/boot/project_config.h"

void DebugInfo::Awake() {
  _info = "v" + ProjectConfig::CLIENT_CODE_VERSION();
  Show(_info);
}

void DebugInfo::SetInfo(std::string_view infoStr) {
  _info = infoStr;
  Show(_info);
}

void DebugInfo::SetErrorCode(std::string_view code) { Show(_info + "\n" + std::string(code)); }

void DebugInfo::Show(const std::string& text) {
  if (engine::Text* label = infoText.Get()) label->SetText(text);
}
