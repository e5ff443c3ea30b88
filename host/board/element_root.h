#pragma once
// Element views: on the root of the element views of a test build, an audit every 60 real
// seconds (the first about 3 s after start) of the renderers below it whose texture is larger
// than their size on screen; the findings go to the Lua test harness
// (AutoTestingServer.UploadAnalysisFile). Main thread only.
#include <string>
#include <string_view>

#include "engine/core/scene_object.h"
#include "engine/render/camera.h"

namespace vorlan {

class ElementRoot : public engine::Behaviour {
 public:
  float DEFAULT_UPDATE = 60.0f;
  engine::Ref<engine::Camera> m_cam;

  bool Initialized() const { return m_initialized; }
  // The audit; returns the text handed to the harness (empty when nothing was found or no
  // camera is set).
  std::string CheckRenderer();
  std::string_view TypeName() const override { return "ElementRoot"; }
  int auditCount() const { return m_audits; }

 protected:
  void Start() override;
  void OnDisable() override;
  void Update() override;

 private:
  bool m_initialized = false;
  float m_fDt = 0.0f;
  int m_audits = 0;
};

}  // namespace vorlan
