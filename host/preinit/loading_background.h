#pragma once
// The loading screen's background and title logo, both built-in sprites. Each time it is enabled
// it loads the background (unless its image has a sprite), scales it to cover the screen at a
// UI height of 960 (at most 1.1) and shows the cached language's title logo at its native size;
// when disabled it frees both sprites with their textures. Main thread only.
#include <string>
#include <string_view>

#include "engine/core/scene_object.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

class LoadingBackground : public engine::Behaviour {
 public:
  engine::Ref<engine::RectTransform> m_bgTrans;  // rectangle of the background image
  engine::Ref<engine::Image> m_title;            // the title logo
  std::string m_bgImageName;                     // built-in sprite of the background
  std::string_view TypeName() const override { return "LoadingBackground"; }

  // The background's scale for a screen: (width * 960 / height) * 1.1 / 1707, at most 1.1.
  static float BackgroundScale(int screenWidth, int screenHeight);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Image* BackgroundImage() const;
};

// {"type": "LoadingBackground", "fields": {"m_bgTrans": {"ref": "bg"}, "m_title": {"ref": "logo"},
//  "m_bgImageName": "Loading/loading_bg"}}
void RegisterLoadingBackground();
