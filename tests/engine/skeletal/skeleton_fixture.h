#pragma once
// The hero skeleton of tests/fixtures/skeletons and an independent reference for bone world
// transforms (3x3 matrices composed with glm, double-checked against the runtime's scalars).
#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "engine/core/file_util.h"
#include "engine/skeletal/skeleton_data.h"

namespace vorlan::testing {

inline std::string HeroJson() { return engine::ReadFile(VORLAN_SKELETON_FIXTURE).value_or(""); }

inline std::shared_ptr<engine::skeletal::SkeletonData> HeroData() {
  std::string error;
  auto data = engine::skeletal::SkeletonData::Parse(HeroJson(), &error);
  EXPECT_TRUE(data) << error;
  return data;
}

// Local values of one bone; its matrix is translate * rotate * scale.
struct Local {
  double x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  glm::dmat3 Matrix() const {
    const double r = rotation * std::numbers::pi / 180.0;
    glm::dmat3 t(1.0), rot(1.0), s(1.0);
    t[2] = glm::dvec3(x, y, 1);
    rot[0] = glm::dvec3(std::cos(r), std::sin(r), 0);
    rot[1] = glm::dvec3(-std::sin(r), std::cos(r), 0);
    s[0][0] = scaleX;
    s[1][1] = scaleY;
    return t * rot * s;
  }
};

}  // namespace vorlan::testing
