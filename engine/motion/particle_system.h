#pragma once
// Particle systems, simulated on the CPU (headless: nothing is drawn): the main module
// (duration, looping, lifetimes, speeds, sizes, colours, capacity), emission (a rate over time
// and bursts) and the emitter shape. Each system has its own random source, seeded from
// `randomSeed` when it starts playing from a stop, so runs repeat exactly.
//
// States: playing (emitting) -> stopping (no new particles; live ones run out) -> stopped,
// the step on which the last particle dies. Live systems step after the frame tasks by the
// scaled frame delta; the particle store is sized to maxParticles when play starts, so a
// steady step allocates nothing. Main thread only.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/scene_object.h"

namespace engine {

struct Particle {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  float remainingLifetime = 0.0f;
  float startLifetime = 0.0f;
  float size = 1.0f;
  glm::vec4 color{1.0f};
};

class ParticleSystem : public Behaviour {
 public:
  struct MainModule {
    float duration = 5.0f;
    bool loop = true;
    float startDelay = 0.0f;
    float startLifetime = 5.0f;
    float startSpeed = 5.0f;
    float startSize = 1.0f;
    glm::vec4 startColor{1.0f};
    float gravityModifier = 0.0f;
    int maxParticles = 1000;
    bool playOnAwake = true;
    float simulationSpeed = 1.0f;
  };
  struct Burst {
    float time = 0.0f;
    int count = 0;
  };
  struct EmissionModule {
    bool enabled = true;
    float rateOverTime = 10.0f;
    std::vector<Burst> bursts;
  };
  enum class ShapeType : std::int32_t { Sphere = 0, Hemisphere = 1, Cone = 4, Box = 5, Circle = 10 };
  struct ShapeModule {
    bool enabled = true;
    ShapeType shapeType = ShapeType::Cone;
    float radius = 1.0f;
    float angle = 25.0f;  // cone half angle, degrees
    glm::vec3 scale{1.0f};
  };
  enum class StopBehavior : std::int32_t { StopEmittingAndClear = 0, StopEmitting = 1 };

  MainModule main;
  EmissionModule emission;
  ShapeModule shape;
  std::uint32_t randomSeed = 1;

  void Play(bool withChildren = true);
  void Stop(bool withChildren = true, StopBehavior behavior = StopBehavior::StopEmitting);
  void Clear(bool withChildren = true);
  // Emits count particles now (playing or not).
  void Emit(int count);

  bool isPlaying() const { return state_ != State::Stopped; }
  bool isEmitting() const { return state_ == State::Playing; }
  bool isStopped() const { return state_ == State::Stopped; }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  float time() const { return time_; }
  const std::vector<Particle>& particles() const { return particles_; }

  void Step(float dt);
  std::string_view TypeName() const override { return "ParticleSystem"; }

  std::uint32_t listIndex = UINT32_MAX;  // slot in the stepped list

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  enum class State : std::uint8_t { Stopped, Playing, Stopping };
  template <typename Fn>
  void ForSelfAndChildren(bool withChildren, Fn fn);
  void PlaySelf();
  void Spawn();
  float Random01();
  glm::vec3 RandomUnit();

  std::vector<Particle> particles_;
  State state_ = State::Stopped;
  float time_ = 0.0f;
  float emitDebt_ = 0.0f;
  std::uint64_t rng_ = 0;
};

// Registers "ParticleSystem" (fields "main", "emission", "shape" as objects of the module
// fields, and "randomSeed") for descriptions.
void RegisterParticleSystemComponent();

}  // namespace engine
