/*
 * Simulates particles on the CPU: a step ages and moves the live ones, then emits new ones from a
 * rate and timed bursts. Playing emits, Stopping lets the remaining particles live out, and
 * Stopped does nothing. Play, Stop and Clear can cover the systems below the object as well.
 * Randomness comes from a seeded generator restarted with each run, so the order and number of
 * draws in spawning shape the result.
 */
#include "engine/motion/particle_system.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/motion/motion_step.h"
#include "engine/serial/component_registry.h"

namespace engine {

// Visits this system, then those on descendants, depth first; ones about to be destroyed are
// skipped, but their children are still walked.
template <typename Fn>
void ParticleSystem::ForSelfAndChildren(bool withChildren, Fn fn) {
  fn(*this);
  if (!withChildren) return;
  struct Walk {
    Fn& fn;
    void operator()(const SceneObject& object) {
      for (const auto& child : object.children()) {
        for (const auto& c : child->components())
          if (auto* p = dynamic_cast<ParticleSystem*>(c.get()); p && !p->IsDestroyPending()) fn(*p);
        (*this)(*child);
      }
    }
  };
  Walk{fn}(sceneObject());
}

void ParticleSystem::Play(bool withChildren) {
  ForSelfAndChildren(withChildren, [](ParticleSystem& p) { p.PlaySelf(); });
}

void ParticleSystem::PlaySelf() {
  if (state_ == State::Playing) return;
  // From Stopping, play resumes with the clock, emission remainder and random sequence as they
  // are. A run past its duration that does not loop goes back to Stopping in its next step.
  if (state_ == State::Stopped) {
    rng_ = randomSeed;  // each run from a stop repeats
    time_ = 0.0f;
    emitDebt_ = 0.0f;
  }
  particles_.reserve(static_cast<std::size_t>(std::max(main.maxParticles, 0)));
  state_ = State::Playing;
}

void ParticleSystem::Stop(bool withChildren, StopBehavior behavior) {
  ForSelfAndChildren(withChildren, [behavior](ParticleSystem& p) {
    // With no particles left there is nothing to wait for, so either behaviour stops at once.
    if (behavior == StopBehavior::StopEmittingAndClear || p.particles_.empty()) {
      p.particles_.clear();
      p.state_ = State::Stopped;
    } else if (p.state_ == State::Playing) {
      p.state_ = State::Stopping;
    }
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForSelfAndChildren(withChildren, [](ParticleSystem& p) {
    p.particles_.clear();
    // A playing system goes on emitting after being cleared.
    if (p.state_ == State::Stopping) p.state_ = State::Stopped;
  });
}

float ParticleSystem::Random01() {
  // splitmix64: small state, good spread, the same sequence for the same seed.
  std::uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 24 bits fit a float exactly, so the result is in [0, 1) and never rounds up to 1.
  return static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
}

glm::vec3 ParticleSystem::RandomUnit() {
  // Height and angle drawn evenly give directions spread evenly over the sphere.
  const float z = Random01() * 2.0f - 1.0f;
  const float a = Random01() * 2.0f * std::numbers::pi_v<float>;
  const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  return {r * std::cos(a), r * std::sin(a), z};
}

void ParticleSystem::Spawn() {
  // When full, the particle is dropped, not postponed, and no random numbers are drawn.
  if (static_cast<int>(particles_.size()) >= main.maxParticles) return;
  Particle p;
  // The direction used without a shape and by the box: the object's forward z axis.
  glm::vec3 dir(0.0f, 0.0f, 1.0f);
  glm::vec3 pos(0.0f);
  if (shape.enabled) {
    switch (shape.shapeType) {
      case ShapeType::Sphere:
      case ShapeType::Hemisphere:
        dir = RandomUnit();
        if (shape.shapeType == ShapeType::Hemisphere) dir.z = std::fabs(dir.z);
        pos = dir * shape.radius * Random01();
        break;
      case ShapeType::Circle: {
        const float a = Random01() * 2.0f * std::numbers::pi_v<float>;
        dir = {std::cos(a), std::sin(a), 0.0f};
        // The square root evens out the density over the disc: half the particles land beyond
        // 0.707 of the radius, where half the area lies.
        pos = dir * shape.radius * std::sqrt(Random01());
        break;
      }
      case ShapeType::Box:
        pos = (glm::vec3(Random01(), Random01(), Random01()) - 0.5f) * shape.scale;
        break;
      case ShapeType::Cone: {
        const float a = Random01() * 2.0f * std::numbers::pi_v<float>;
        const float r = std::sqrt(Random01());
        // Kept below 90 degrees, where the tangent has no finite value. The same disc point sets
        // position and lean: at 45 degrees a particle on the rim leaves at 45 degrees, and one in
        // the centre goes straight.
        const float spread = std::tan(glm::radians(std::clamp(shape.angle, 0.0f, 89.9f)));
        const glm::vec2 disc(std::cos(a) * r, std::sin(a) * r);
        pos = glm::vec3(disc * shape.radius, 0.0f);
        dir = glm::normalize(glm::vec3(disc * spread, 1.0f));
        break;
      }
    }
  }
  // The transform is read only here, so particles already in flight do not follow the object.
  p.position = transform().position() + transform().rotation() * pos;
  p.velocity = transform().rotation() * dir * main.startSpeed;
  p.startLifetime = p.remainingLifetime = main.startLifetime;
  p.size = main.startSize;
  p.color = main.startColor;
  particles_.push_back(p);
}

void ParticleSystem::Emit(int count) {
  // Only a positive maximum can exceed the capacity, so the cast in the reserve never sees a
  // negative number.
  if (particles_.capacity() < static_cast<std::size_t>(std::max(main.maxParticles, 0)))
    particles_.reserve(static_cast<std::size_t>(main.maxParticles));
  for (int i = 0; i < count; ++i) Spawn();
}

void ParticleSystem::Step(float dt) {
  if (state_ == State::Stopped || !isActiveAndEnabled()) return;
  // Scales everything timed here: ageing, movement, the start delay and emission.
  dt *= main.simulationSpeed;
  // Age and move the live particles; the dead leave by swapping with the last.
  const glm::vec3 gravity(0.0f, -9.81f * main.gravityModifier, 0.0f);
  for (std::size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.remainingLifetime -= dt;
    if (p.remainingLifetime <= 0.0f) {
      // The index stays put so that the particle moved into this slot is handled in the same step.
      // Particle order is therefore not kept.
      p = particles_.back();
      particles_.pop_back();
      continue;
    }
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
    ++i;
  }
  if (state_ == State::Playing) {
    // Times relative to the end of the start delay; negative while still waiting.
    const float from = time_ - main.startDelay;
    time_ += dt;
    const float to = time_ - main.startDelay;
    if (to > 0.0f && emission.enabled) {
      // Keeps the burst division below away from zero.
      const float duration = std::max(main.duration, 1e-4f);
      const float start = std::max(from, 0.0f);
      const float end = main.loop ? to : std::min(to, duration);
      // Fractions carry over between steps. At a rate of 10 and steps of 0.016 s, each adds 0.16;
      // the seventh reaches 1.12, spawns one and keeps 0.12.
      emitDebt_ += emission.rateOverTime * std::max(end - start, 0.0f);
      const int n = static_cast<int>(std::floor(emitDebt_));
      emitDebt_ -= static_cast<float>(n);
      for (int i = 0; i < n; ++i) Spawn();
      // Bursts at b.time + k * duration in (start, end]; the first step also takes time 0.
      const float open = from <= 0.0f ? -1e-6f : start;
      for (const Burst& burst : emission.bursts) {
        int times = 0;
        if (main.loop) {
          // Counts the loop repeats of the burst inside the window. With a duration of 2 and a
          // burst at 0.5, the window from 2.4 to 2.6 gives floor(1.05) - floor(0.95) = 1.
          times = static_cast<int>(std::floor((end - burst.time) / duration) - std::floor((open - burst.time) / duration));
        } else {
          times = open < burst.time && burst.time <= end ? 1 : 0;
        }
        for (int k = 0; k < times * burst.count; ++k) Spawn();
      }
    }
    // Emission ends here, but the state becomes Stopped only once the last particle has died,
    // possibly in this same step.
    if (!main.loop && to >= main.duration) state_ = State::Stopping;
  }
  if (state_ == State::Stopping && particles_.empty()) state_ = State::Stopped;
}

void ParticleSystem::OnEnable() {
  detail::EnsureMotionStep();
  detail::LiveParticleSystems().Add(this);
  // A system disabled in mid-run keeps its state and particles, so enabling it continues that run
  // instead of starting anew.
  if (main.playOnAwake && state_ == State::Stopped) PlaySelf();
}

void ParticleSystem::OnDisable() { detail::LiveParticleSystems().Remove(this); }
void ParticleSystem::OnDestroy() { detail::LiveParticleSystems().Remove(this); }

namespace {

template <typename T>
bool ReadMember(const rapidjson::Value& v, const char* name, T& out, LoadContext& ctx) {
  auto it = v.FindMember(name);
  // A missing member counts as success and keeps the current value; only a present one that cannot
  // be read fails.
  return it == v.MemberEnd() || FieldCodec<T>::Read(it->value, ctx, out);
}

}  // namespace

void RegisterParticleSystemComponent() {
  using PS = ParticleSystem;
  ComponentRegistry::Instance().Add<PS>("ParticleSystem")
      .Field("randomSeed", &PS::randomSeed)
      .Custom("main", [](PS& p, const rapidjson::Value& v, LoadContext& ctx) {
        PS::MainModule& m = p.main;
        return v.IsObject() && ReadMember(v, "duration", m.duration, ctx) && ReadMember(v, "loop", m.loop, ctx) &&
               ReadMember(v, "startDelay", m.startDelay, ctx) && ReadMember(v, "startLifetime", m.startLifetime, ctx) &&
               ReadMember(v, "startSpeed", m.startSpeed, ctx) && ReadMember(v, "startSize", m.startSize, ctx) &&
               ReadMember(v, "startColor", m.startColor, ctx) && ReadMember(v, "gravityModifier", m.gravityModifier, ctx) &&
               ReadMember(v, "maxParticles", m.maxParticles, ctx) && ReadMember(v, "playOnAwake", m.playOnAwake, ctx) &&
               ReadMember(v, "simulationSpeed", m.simulationSpeed, ctx);
      })
      .Custom("emission", [](PS& p, const rapidjson::Value& v, LoadContext& ctx) {
        if (!v.IsObject() || !ReadMember(v, "enabled", p.emission.enabled, ctx) ||
            !ReadMember(v, "rateOverTime", p.emission.rateOverTime, ctx))
          return false;
        auto bursts = v.FindMember("bursts");
        if (bursts == v.MemberEnd()) return true;
        if (!bursts->value.IsArray()) return false;
        // A given list replaces the existing bursts; without the member they stay.
        p.emission.bursts.clear();
        for (const auto& b : bursts->value.GetArray()) {
          PS::Burst burst;
          if (!b.IsObject() || !ReadMember(b, "time", burst.time, ctx) || !ReadMember(b, "count", burst.count, ctx))
            return false;
          p.emission.bursts.push_back(burst);
        }
        return true;
      })
      .Custom("shape", [](PS& p, const rapidjson::Value& v, LoadContext& ctx) {
        return v.IsObject() && ReadMember(v, "enabled", p.shape.enabled, ctx) &&
               ReadMember(v, "shapeType", p.shape.shapeType, ctx) && ReadMember(v, "radius", p.shape.radius, ctx) &&
               ReadMember(v, "angle", p.shape.angle, ctx) && ReadMember(v, "scale", p.shape.scale, ctx);
      });
}

}  // namespace engine
