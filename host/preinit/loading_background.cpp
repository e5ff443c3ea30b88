/*
 * Ties the loading screen's sprites to its enabled state: OnEnable loads and sizes them, OnDisable
 * unloads them and empties the images, which is what makes the next OnEnable load the background
 * again.
 */
#include "host/preinit/loading_background.h"

#include "engine/serial/component_registry.h"
#include "engine/ui/builtin_assets.h"
#include "engine/ui/screen.h"
#include "host/localization/localization_model.h"

namespace {

void FreeSprite(engine::Image* image) {
  if (!image) return;
  if (auto sprite = image->sprite()) {
    engine::BuiltinAssets::Unload(sprite);  // takes the texture along
    // Cleared so that the image does not keep showing an unloaded sprite and
    // BackgroundImage()->sprite() tests empty next time.
    image->SetSprite(nullptr);
  }
}

}  // namespace

float LoadingBackground::BackgroundScale(int screenWidth, int screenHeight) {
  // The width at a height of 960 in single precision, the rest in double.
  const float widthAt960 = static_cast<float>(screenWidth) * 960.0f / static_cast<float>(screenHeight);
  // 1280x960 gives 1280 * 1.1 / 1707, about 0.825; 2400x1080 gives about 1.375 and is cut to 1.1.
  double scale = static_cast<double>(widthAt960) * 1.1 / 1707.0;
  if (scale > 1.1) scale = 1.1;
  return static_cast<float>(scale);
}

engine::Image* LoadingBackground::BackgroundImage() const {
  engine::RectTransform* rect = m_bgTrans.Get();
  return rect ? rect->sceneObject().GetComponent<engine::Image>() : nullptr;
}

void LoadingBackground::OnEnable() {
  if (engine::RectTransform* rect = m_bgTrans.Get()) {
    engine::Image* background = BackgroundImage();
    if (background && !background->sprite() && !m_bgImageName.empty())
      background->SetSprite(engine::BuiltinAssets::LoadSprite(m_bgImageName));
    const float scale = BackgroundScale(engine::Screen::width(), engine::Screen::height());
    rect->transform().SetLocalScale(glm::vec3(scale, scale, 1.0f));
  }
  if (engine::Image* title = m_title.Get()) {
    // Loaded on each enable, unlike the background, so a language change made in between shows up.
    title->SetSprite(engine::BuiltinAssets::LoadSprite(LocalizationModel::GetTitleLogo()));
    title->SetNativeSize();
  }
}

void LoadingBackground::OnDisable() {
  FreeSprite(BackgroundImage());
  FreeSprite(m_title.Get());
}

void RegisterLoadingBackground() {
  engine::ComponentRegistry::Instance()
      .Add<LoadingBackground>("LoadingBackground")
      .Field("m_bgTrans", &LoadingBackground::m_bgTrans)
      .Field("m_title", &LoadingBackground::m_title)
      .Field("m_bgImageName", &LoadingBackground::m_bgImageName);
}
