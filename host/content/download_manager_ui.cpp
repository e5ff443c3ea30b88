/*
 * Joins the running and failed download records into one rich-text string, hands it to the text
 * element and fits the scrolled content to it.
 */
#include "host/content/download_manager_ui.h"

#include "engine/core/player.h"
#include "host/content/download_manager.h"

void DownloadManagerUI::Start() { Rebuild(); }

void DownloadManagerUI::Update() {
  if (auto* player = engine::Player::Current()) m_timer += static_cast<float>(player->unscaledDeltaTime());
  if (m_timer <= 1.0f) return;
  m_timer = 0.0f;
  Rebuild();
}

void DownloadManagerUI::Rebuild() {
  m_strBuilder.clear();
  if (const DownloadManager* downloads = DownloadManager::Instance()) {
    const std::int32_t count = downloads->GetDownloadCount();
    for (std::int32_t i = 0; i < count; ++i) {
      const DownloadInfo info = downloads->GetDownloadInfo(i);
      // Finished successes are dropped here, so a finished record that gets past this line has
      // failed and isDone alone picks the colour.
      if (info.isDone() && info.success) continue;
      m_strBuilder += info.isDone() ? "<color=#D60606ff>" : "<color=#ffffffff>";
      m_strBuilder += info.ToString();
      m_strBuilder += "</color>\n";
    }
  }
  if (!m_text) return;
  m_text->SetText(m_strBuilder);
  // Read after SetText, so the height is that of the new text; 50 units are added as a margin.
  if (m_contentTransform) m_contentTransform->sizeDelta.y = m_text->preferredHeight() + 50.0f;
}
