#pragma once
// A localised text element of a UI template: on creation it fills in the text of its key in the
// shown language and switches the element to that language's font, material and bold style; for
// Chinese, Korean and Japanese plain texts with best fit on it replaces the engine's best fit by
// its own, which steps the font size one at a time until the layout's preferred height fills the
// rectangle. The fit runs again when the text, the rectangle or the font changes. Main thread.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/scene_object.h"
#include "engine/text/font.h"
#include "engine/ui/rich_text_label.h"
#include "engine/ui/text.h"
#include "host/localization/language.h"

class LocalizationComponent : public engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "LocalizationComponent";
  std::string_view TypeName() const override { return kTypeName; }

  // One of the three is expected; they are used in this order.
  engine::Ref<engine::Text> m_text;
  engine::Ref<engine::RichTextLabel> m_richText;
  engine::Ref<engine::RichTextLabel3D> m_richText3D;
  vorlan::TextMaterialType m_tmpMaterialType = vorlan::TextMaterialType::Default;
  bool m_localizeFont = true;
  std::string m_key;  // empty: the text is set elsewhere
  bool m_useEngineBestFit = false;
  bool m_setAutoRichBold = false;
  std::vector<std::string> m_params;
  bool m_bBestFit = false;
  std::string m_strText;
  float m_fWidth = 0.0f, m_fHeight = 0.0f;

  // The creation steps (text of the key, font, whether the own fit runs), again: for a component
  // whose fields are set after it was added.
  void Refresh();
  // Sets the element's font, material and style from the shown language.
  void UpdateFont();
  // Fits the plain text's size to its rectangle (see the header comment).
  void BestFit();
  // Fits run so far (each one a change of text, rectangle or font).
  int fitCount() const { return fitCount_; }

 protected:
  void Awake() override { Refresh(); }
  void Update() override;

 private:
  bool CanSkipFit(const engine::Text& text) const;

  const engine::text::Font* fitFont_ = nullptr;
  int fitCount_ = 0;
};

// Adds "LocalizationComponent" to the component registry.
void RegisterLocalizationComponent();
