/*
 * Looks the text up once, in Awake, so a later change of key leaves the label as it is.
 */
#include "host/preinit/pre_init_text.h"

#include "engine/serial/component_registry.h"
#include "host/localization/pre_init_localization.h"

void PreInitText::Awake() {
  engine::Text* text = _text.Get();
  // An empty key keeps the label's own text.
  if (text && !key.empty()) text->SetText(PreInitLocalization::GetText(key));
}

void RegisterPreInitText() {
  engine::ComponentRegistry::Instance()
      .Add<PreInitText>("PreInitText")
      .Field("_text", &PreInitText::_text)
      .Field("key", &PreInitText::key);
}
