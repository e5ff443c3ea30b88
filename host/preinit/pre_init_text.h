#pragma once
// A label of the boot's own widgets: when created it shows the pre-init text of its key.
// Main thread only.
#include <string>
#include <string_view>

#include "engine/core/scene_object.h"
#include "engine/ui/text.h"

class PreInitText : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> _text;
  std::string key;
  std::string_view TypeName() const override { return "PreInitText"; }

 protected:
  void Awake() override;
};

// {"type": "PreInitText", "fields": {"_text": {"ref": "label"}, "key": "initialize_retry"}}
void RegisterPreInitText();
