/*
 * Holds the name-to-shader map behind Find and Register, and makes materials that carry the
 * shader's name rather than a pointer to it. The map is built on first use with the built-in
 * shaders already in it, so a lookup works before anything is registered.
 */
#include "engine/render/shader.h"

#include <map>

namespace engine {
namespace {
std::map<std::string, std::shared_ptr<const Shader>, std::less<>>& Shaders() {
  static std::map<std::string, std::shared_ptr<const Shader>, std::less<>> shaders = [] {
    std::map<std::string, std::shared_ptr<const Shader>, std::less<>> builtIn;
    for (std::string_view name : {kUiDefaultShader, kUiOutlineShader, kSpritesDefaultShader})
      builtIn.emplace(std::string(name), std::make_shared<const Shader>(std::string(name)));
    return builtIn;
  }();
  return shaders;
}
}  // namespace

std::shared_ptr<const Shader> Shader::Find(std::string_view name) {
  auto it = Shaders().find(name);
  return it == Shaders().end() ? nullptr : it->second;
}

void Shader::Register(std::string_view name) {
  // An empty name is ignored. For a known name the early return saves building a shader that
  // emplace would discard.
  if (name.empty() || Shaders().contains(name)) return;
  Shaders().emplace(std::string(name), std::make_shared<const Shader>(std::string(name)));
}

std::shared_ptr<Material> CreateMaterial(const Shader& shader) {
  auto material = std::make_shared<Material>();
  material->shader = shader.name();
  material->SetName(shader.name());
  return material;
}

std::shared_ptr<Material> InstantiateMaterial(const Material& source) {
  auto material = std::make_shared<Material>(source);
  material->SetName(std::string(source.name()) + " (Instance)");
  return material;
}

}  // namespace engine
