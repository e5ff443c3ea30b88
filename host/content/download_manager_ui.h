#pragma once
// A debug overlay listing the download records that are running (white) or failed (red), one
// line each, rebuilt before its first frame and then about once a second. Main thread only.
#include <string>
#include <string_view>

#include "engine/core/scene_object.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

class DownloadManagerUI : public engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "DownloadManagerUI";
  std::string_view TypeName() const override { return kTypeName; }

  engine::Ref<engine::RectTransform> m_contentTransform;  // the scrolled content
  engine::Ref<engine::Text> m_text;
  float m_timer = 0.0f;
  std::string m_strBuilder;

  void Start() override;
  void Update() override;

 private:
  void Rebuild();
};
