#pragma once
// Shaders by name and the materials made from them. A shader here is its name (what a
// material's `shader` holds and what picks a CPU kernel); Find answers the shaders registered
// at start-up, with the built-in UI and sprite shaders always there. Main thread only.
#include <memory>
#include <string>
#include <string_view>

#include "engine/content/assets.h"

namespace engine {

class Shader {
 public:
  explicit Shader(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  // The shader of that name; null when none is registered.
  static std::shared_ptr<const Shader> Find(std::string_view name);
  // Adds a shader name (a second registration of a name keeps the first).
  static void Register(std::string_view name);

 private:
  std::string name_;
};

// Built-in shader names.
inline constexpr std::string_view kUiDefaultShader = "UI/Default";
inline constexpr std::string_view kUiOutlineShader = "UI/Outline";
inline constexpr std::string_view kSpritesDefaultShader = "Sprites/Default";

// A new material drawn with the shader (white, no values).
std::shared_ptr<Material> CreateMaterial(const Shader& shader);
// A material instance: a copy of the material's shader, colour, values, textures and keywords
// that one user owns and may change without touching the original.
std::shared_ptr<Material> InstantiateMaterial(const Material& source);

}  // namespace engine
