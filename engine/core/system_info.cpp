/*
 * Gathers device facts from /proc, /sys and sysconf, and measures the memory of this process.
 * Facts returns the override when one is set, otherwise a result read on first use and then kept.
 * A fact whose source is missing falls back to an empty string, 0, 1 or -1. The memory figures use
 * neither override nor cached result.
 */
#include "engine/core/system_info.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace engine {
namespace {

std::optional<SystemFacts>& OverrideSlot() {
  static std::optional<SystemFacts> slot;
  return slot;
}

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

// The value of the first "key : value" line of /proc/cpuinfo with that key.
std::string CpuInfoValue(std::string_view key) {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (Trim(std::string_view(line).substr(0, colon)) == key) return Trim(std::string_view(line).substr(colon + 1));
  }
  return {};
}

std::optional<long long> ReadNumberFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  long long value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

int ProcessorFrequencyMHz() {
  // This file holds kHz: 3600000 gives 3600 MHz. Without it the "cpu MHz" text is used, rounded by
  // adding 0.5 before the cast, so 2399.998 gives 2400.
  if (auto khz = ReadNumberFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"); khz && *khz > 0)
    return static_cast<int>(*khz / 1000);
  const std::string mhz = CpuInfoValue("cpu MHz");
  return mhz.empty() ? 0 : static_cast<int>(std::strtod(mhz.c_str(), nullptr) + 0.5);
}

float BatteryLevel() {
  std::error_code ec;
  // With the error code, a missing directory gives an empty loop instead of an exception, and the
  // result is -1.
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/power_supply", ec)) {
    std::ifstream type(entry.path() / "type");
    std::string kind;
    if (!(type >> kind) || kind != "Battery") continue;
    if (auto capacity = ReadNumberFile(entry.path() / "capacity"))
      return static_cast<float>(*capacity) / 100.0f;
  }
  return -1.0f;
}

}  // namespace

SystemFacts SystemInfo::ReadFromSystem() {
  SystemFacts facts;
  facts.processorType = CpuInfoValue("model name");
  if (facts.processorType.empty()) facts.processorType = CpuInfoValue("Hardware");
  const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  facts.processorCount = cpus > 0 ? static_cast<int>(cpus) : 1;
  facts.processorFrequency = ProcessorFrequencyMHz();
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // Widened before multiplying, so a 32-bit long cannot overflow; 4194304 pages of 4096 bytes give
  // 16384 MiB.
  if (pages > 0 && pageSize > 0)
    facts.systemMemorySize = static_cast<int>(static_cast<long long>(pages) * pageSize / (1024 * 1024));
  facts.batteryLevel = BatteryLevel();
  return facts;
}

const SystemFacts& SystemInfo::Facts() {
  // Tested before the static below, so an override set early avoids the system read. The returned
  // reference points into the slot, so SetOverride affects it.
  if (const auto& o = OverrideSlot()) return *o;
  static const SystemFacts read = ReadFromSystem();
  return read;
}

void SystemInfo::SetOverride(std::optional<SystemFacts> facts) { OverrideSlot() = std::move(facts); }

std::int64_t ProcessMemory::ResidentBytes() {
  static const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  static const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (fd < 0 || pageSize <= 0) return 0;
  char buffer[128];
  // Reading at offset 0 ignores the shared descriptor's position, so repeated or concurrent calls
  // need no rewind.
  const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return 0;
  // "size resident shared text lib data dt": the second number, in pages.
  const char* p = buffer;
  const char* end = buffer + n;
  while (p < end && *p != ' ') ++p;
  while (p < end && *p == ' ') ++p;
  std::int64_t pages = 0;
  // For "5000 1200 300" this parses 1200, and 4096-byte pages give 4915200 bytes. Text without a
  // second number returns 0.
  if (std::from_chars(p, end, pages).ec != std::errc()) return 0;
  return pages * pageSize;
}

std::int64_t ProcessMemory::HeapInUseBytes() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

}  // namespace engine
