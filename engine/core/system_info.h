#pragma once
// Facts about the device the game runs on, as game code reads them. A desktop reads them from
// /proc/cpuinfo, sysconf and /sys once; a headless build has no graphics device ("Headless",
// interface "Null", no ASTC formats, textures up to 8192 pixels a side). Tests replace the facts.
// The process's resident set is read from /proc/self/statm through one kept descriptor.
#include <cstdint>
#include <optional>
#include <string>

namespace engine {

// The ASTC block sizes a device may decode.
enum class AstcBlock : std::uint8_t { k4x4, k5x5, k6x6, k8x8, k10x10, k12x12 };

struct SystemFacts {
  std::string processorType;
  int processorCount = 1;
  int processorFrequency = 0;  // MHz, 0 when unknown
  int systemMemorySize = 0;    // MiB
  std::string graphicsDeviceName = "Headless";
  std::string graphicsDeviceType = "Null";
  int maxTextureSize = 8192;
  float batteryLevel = -1.0f;  // 0..1, -1 when the device reports none
  std::uint32_t astcBlocks = 0;  // bit (1 << AstcBlock) per supported block size

  bool Supports(AstcBlock block) const { return (astcBlocks >> static_cast<unsigned>(block)) & 1u; }
  void SetSupported(AstcBlock block, bool on) {
    const std::uint32_t bit = 1u << static_cast<unsigned>(block);
    astcBlocks = on ? (astcBlocks | bit) : (astcBlocks & ~bit);
  }
};

class SystemInfo {
 public:
  // The device's facts (read once; the test override when one is set). Main thread only.
  static const SystemFacts& Facts();
  // Replaces the facts until called again with nothing (tests).
  static void SetOverride(std::optional<SystemFacts> facts);
  // Reads the facts from the running system (no cache, no override).
  static SystemFacts ReadFromSystem();

  static const std::string& processorType() { return Facts().processorType; }
  static int processorCount() { return Facts().processorCount; }
  static int processorFrequency() { return Facts().processorFrequency; }
  static int systemMemorySize() { return Facts().systemMemorySize; }
  static const std::string& graphicsDeviceName() { return Facts().graphicsDeviceName; }
  static const std::string& graphicsDeviceType() { return Facts().graphicsDeviceType; }
  static int maxTextureSize() { return Facts().maxTextureSize; }
  static float batteryLevel() { return Facts().batteryLevel; }
  static bool SupportsAstc(AstcBlock block) { return Facts().Supports(block); }
};

class ProcessMemory {
 public:
  // Bytes of the process's resident set, 0 when /proc cannot be read. Any thread; the file is
  // opened once and read with pread, so a call allocates nothing.
  static std::int64_t ResidentBytes();
  // Bytes of the C++ heap in use (allocated chunks and mapped blocks, glibc's mallinfo2). It
  // walks the allocator's free lists under the arena locks (hundreds of microseconds), so
  // callers read it seldom.
  static std::int64_t HeapInUseBytes();
};

}  // namespace engine
