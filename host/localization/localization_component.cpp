/*
 * Puts the text of a key and the shown language's font into whichever text element is set, then
 * keeps a plain text's size fitted to its rectangle. Refresh does the first part on Awake or on
 * request and decides whether fitting is wanted. Update then compares the text, rectangle and font
 * with those of the last fit and calls BestFit only when one differs, because each fit may measure
 * the layout many times.
 */
#include "host/localization/localization_component.h"

#include "engine/serial/component_registry.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_fonts.h"
#include "host/localization/game_text_model.h"
#include "host/localization/localization_model.h"

using vorlan::TextMaterialType;

void LocalizationComponent::Refresh() {
  if (!m_key.empty()) {
    // Without a text model the element keeps the text it has; the font step below still runs.
    if (GameTextModel* texts = GameTextModel::Instance()) {
      std::vector<vorlan::FormatArg> args(m_params.begin(), m_params.end());
      const std::string text = texts->GetText(m_key, args);
      if (m_text) {
        m_text->SetText(text);
      } else if (m_richText) {
        m_richText->text = text;
      } else if (m_richText3D) {
        m_richText3D->text = text;
      }
    }
  }
  if (m_localizeFont) UpdateFont();
  const LocalizationModel* model = LocalizationModel::Instance();
  // Only plain text takes part, and only if it had the engine's best fit on when this line runs.
  m_bBestFit = m_text && m_text->resizeTextForBestFit && model && model->IsLanguageCJK();
}

void LocalizationComponent::UpdateFont() {
  const LocalizationModel* model = LocalizationModel::Instance();
  if (!model) return;
  const bool bold = model->bold();
  if (m_text) {
    m_text->SetFont(engine::UiFonts::FromAsset(model->font()));
    if (bold) m_text->fontStyle = engine::Text::FontStyle::Bold;
    return;
  }
  // Both label kinds share the state written below. If neither is set, the cast of a null pointer
  // stays null and the next check returns.
  engine::RichTextLabelState* label = m_richText ? static_cast<engine::RichTextLabelState*>(m_richText.Get())
                                                 : static_cast<engine::RichTextLabelState*>(m_richText3D.Get());
  if (!label) return;
  label->font = model->meshProFont();
  // A language without a material for this type leaves the label's current one in place.
  if (auto material = model->GetTextMaterial(m_tmpMaterialType)) label->fontSharedMaterial = std::move(material);
  // 3D labels are never made bold here. Other labels are bold only with the Default material,
  // unless m_setAutoRichBold extends it to the rest.
  if (m_richText && bold && (m_tmpMaterialType == TextMaterialType::Default || m_setAutoRichBold)) {
    // Combined with the existing flags, so styles such as italic survive.
    label->fontStyle = label->fontStyle | engine::FontStyles::Bold;
    label->characterSpacing = -10.0f;
  }
}

bool LocalizationComponent::CanSkipFit(const engine::Text& text) const {
  const auto* rect = text.sceneObject().GetComponent<engine::RectTransform>();
  // With no rectangle there is nothing to fit to, so Update is told to skip.
  if (!rect) return true;
  // Exact float comparison works here because the stored values are unmodified copies of the same
  // rectangle size; any change at all calls for a new fit.
  const glm::vec2 size = rect->rect().size;
  // The font takes part too: one assigned after the fit measures differently.
  return text.GetText() == m_strText && size.x == m_fWidth && size.y == m_fHeight && text.font().get() == fitFont_;
}

void LocalizationComponent::Update() {
  if (!m_bBestFit || m_useEngineBestFit || !m_text || CanSkipFit(*m_text)) return;
  BestFit();
}

void LocalizationComponent::BestFit() {
  engine::Text* text = m_text.Get();
  auto* rect = text ? text->sceneObject().GetComponent<engine::RectTransform>() : nullptr;
  if (!rect) return;
  ++fitCount_;
  // The inputs of this fit are recorded for CanSkipFit; without them Update would fit again every
  // frame.
  m_strText = text->GetText();
  // The engine's own fitting must be off, or it would compete with the sizes set below.
  text->resizeTextForBestFit = false;
  const glm::vec2 size = rect->rect().size;
  m_fWidth = size.x;
  m_fHeight = size.y;
  // Kept for comparison only and never dereferenced, so it does not have to keep the font alive.
  fitFont_ = text->font().get();

  float preferred = engine::LayoutUtility::GetPreferredHeight(*rect);
  const int min = text->resizeTextMinSize, max = text->resizeTextMaxSize;
  // Grows until the height is reached, then steps back if it was passed. Supposing a preferred
  // height of 1.2 times the font size, a rectangle 50 high and a start at 40: 41 gives 49.2, 42
  // gives 50.4 and stops the growth, and the second loop returns to 41.
  while (preferred < m_fHeight && text->fontSize < max) {
    ++text->fontSize;
    preferred = engine::LayoutUtility::GetPreferredHeight(*rect);
  }
  if (m_fHeight < preferred) {
    // At the minimum size the loop ends even if the text is still too tall.
    while (text->fontSize > min) {
      --text->fontSize;
      preferred = engine::LayoutUtility::GetPreferredHeight(*rect);
      if (preferred <= m_fHeight) break;
    }
  }
}

void RegisterLocalizationComponent() {
  // The state of the running fit, such as m_bBestFit and the recorded size, is left out: it is
  // worked out at run time, not set by a template.
  engine::ComponentRegistry::Instance()
      .Add<LocalizationComponent>(LocalizationComponent::kTypeName)
      .Field("m_text", &LocalizationComponent::m_text)
      .Field("m_richText", &LocalizationComponent::m_richText)
      .Field("m_richText3D", &LocalizationComponent::m_richText3D)
      .Field("m_tmpMaterialType", &LocalizationComponent::m_tmpMaterialType)
      .Field("m_localizeFont", &LocalizationComponent::m_localizeFont)
      .Field("m_key", &LocalizationComponent::m_key)
      .Field("m_useEngineBestFit", &LocalizationComponent::m_useEngineBestFit)
      .Field("m_setAutoRichBold", &LocalizationComponent::m_setAutoRichBold)
      .Field("m_params", &LocalizationComponent::m_params);
}
