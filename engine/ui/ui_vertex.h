#pragma once
// UI mesh data: the vertex every UI graphic is built from and the helper that holds a graphic's
// vertices and triangles while its mesh is made and modified. A helper keeps its capacity when
// cleared, so a mesh rebuilt every frame stops allocating. Main thread only.
#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

namespace engine {

struct UIVertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f, 0.0f, -1.0f};
  glm::vec4 tangent{1.0f, 0.0f, 0.0f, -1.0f};
  glm::u8vec4 color{255, 255, 255, 255};
  glm::vec4 uv0{0.0f}, uv1{0.0f}, uv2{0.0f}, uv3{0.0f};
  friend bool operator==(const UIVertex&, const UIVertex&) = default;
};

class VertexHelper {
 public:
  int currentVertCount() const { return static_cast<int>(vertices_.size()); }
  int currentIndexCount() const { return static_cast<int>(indices_.size()); }
  void Clear() {
    vertices_.clear();
    indices_.clear();
  }

  // Copies vertex i into out; false (out unchanged) when there is no such vertex.
  bool PopulateUIVertex(UIVertex& out, int i) const;
  // Replaces vertex i; false when there is no such vertex.
  bool SetUIVertex(const UIVertex& vertex, int i);
  void AddVert(const UIVertex& vertex) { vertices_.push_back(vertex); }
  void AddVert(glm::vec3 position, glm::u8vec4 color, glm::vec4 uv0);
  // A triangle of vertex indices; indices outside the vertices are refused (false).
  bool AddTriangle(int a, int b, int c);
  // Four vertices and the triangles (0, 1, 2) and (2, 3, 0) over them.
  void AddUIVertexQuad(const UIVertex (&quad)[4]);
  // Replaces the mesh with a triangle list: three vertices a triangle, none shared.
  void AddUIVertexTriangleStream(const std::vector<UIVertex>& stream);
  // The mesh as a triangle list (out is cleared first, capacity kept).
  void GetUIVertexStream(std::vector<UIVertex>& out) const;

  const std::vector<UIVertex>& vertices() const { return vertices_; }
  const std::vector<int>& indices() const { return indices_; }

 private:
  std::vector<UIVertex> vertices_;
  std::vector<int> indices_;
};

// Extra vertex data a canvas passes to the shaders of its graphics (beyond position, colour
// and uv0).
enum class AdditionalCanvasShaderChannels : std::uint32_t {
  None = 0, TexCoord1 = 1, TexCoord2 = 2, TexCoord3 = 4, Normal = 8, Tangent = 16
};
constexpr AdditionalCanvasShaderChannels operator|(AdditionalCanvasShaderChannels a, AdditionalCanvasShaderChannels b) {
  return static_cast<AdditionalCanvasShaderChannels>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool HasChannel(AdditionalCanvasShaderChannels set, AdditionalCanvasShaderChannels bit) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(bit)) != 0;
}

}  // namespace engine
