#pragma once
// A triangle mesh in local coordinates, and the components that show one. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/scene_object.h"
#include "engine/render/geometry.h"

namespace engine {

class Mesh {
 public:
  std::string name;
  std::vector<glm::vec3> vertices;
  std::vector<glm::vec2> uv;
  std::vector<glm::vec4> colors;
  std::vector<int> triangles;  // three vertex indices per triangle

  // Keeps the vectors' capacity, so a mesh rebuilt each frame stops allocating.
  void Clear();
  // The box around the vertices (an empty mesh: zero at the origin).
  void RecalculateBounds();
  const Bounds& bounds() const { return bounds_; }

 private:
  Bounds bounds_;
};

class MeshFilter : public Component {
 public:
  std::shared_ptr<Mesh> mesh;
  std::string_view TypeName() const override { return "MeshFilter"; }
};

}  // namespace engine
