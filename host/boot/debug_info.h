#pragma once
// The version label of test builds: "v" + the code version, optionally with an error code
// under it. Main thread only.
#include <string>
#include <string_view>

#include "engine/core/scene_object.h"
#include "engine/ui/text.h"

class DebugInfo : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> infoText;
  std::string _info;
  std::string_view TypeName() const override { return "DebugInfo"; }

  // Replaces the base text and shows it.
  void SetInfo(std::string_view infoStr);
  // Shows the base text, a line feed and the code; the base text stays as it was.
  void SetErrorCode(std::string_view code);

 protected:
  void Awake() override;

 private:
  void Show(const std::string& text);
};
