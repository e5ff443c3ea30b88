/*
 * Builds and reads a triangle mesh held as a vertex list and an index list, three indices a
 * triangle. Indices may only name vertices already present, so vertices go in before the triangles
 * that use them, and GetUIVertexStream can look them up without checking.
 */
#include "engine/ui/ui_vertex.h"

namespace engine {

bool VertexHelper::PopulateUIVertex(UIVertex& out, int i) const {
  if (i < 0 || i >= currentVertCount()) return false;
  out = vertices_[static_cast<std::size_t>(i)];
  return true;
}

bool VertexHelper::SetUIVertex(const UIVertex& vertex, int i) {
  if (i < 0 || i >= currentVertCount()) return false;
  vertices_[static_cast<std::size_t>(i)] = vertex;
  return true;
}

void VertexHelper::AddVert(glm::vec3 position, glm::u8vec4 color, glm::vec4 uv0) {
  UIVertex v;
  v.position = position;
  v.color = color;
  v.uv0 = uv0;
  vertices_.push_back(v);
}

bool VertexHelper::AddTriangle(int a, int b, int c) {
  const int n = currentVertCount();
  if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) return false;
  indices_.push_back(a);
  indices_.push_back(b);
  indices_.push_back(c);
  return true;
}

void VertexHelper::AddUIVertexQuad(const UIVertex (&quad)[4]) {
  const int first = currentVertCount();
  for (const UIVertex& v : quad) vertices_.push_back(v);
  // With 4 vertices already held, first is 4 and the triangles are (4, 5, 6) and (6, 7, 4).
  AddTriangle(first, first + 1, first + 2);
  AddTriangle(first + 2, first + 3, first);
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
  Clear();
  // Rounds down to whole triangles: 7 vertices give 7 / 3 * 3 = 6, and the last one is dropped.
  const int whole = static_cast<int>(stream.size() / 3 * 3);
  vertices_.assign(stream.begin(), stream.begin() + whole);
  for (int i = 0; i < whole; ++i) indices_.push_back(i);
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& out) const {
  out.clear();
  // Shared vertices are written out once per use, so a quad's 4 vertices become 6.
  for (int index : indices_) out.push_back(vertices_[static_cast<std::size_t>(index)]);
}

}  // namespace engine
