#pragma once
// Small file helpers shared by every module that persists data.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Writes bytes to a temporary sibling ("<name>.tmp<unique>"), flushes it to disk and renames it
// over `path`, so a reader sees either the old file or the whole new one. Creates missing parent
// directories. On failure the old file is untouched, the temporary is removed, and the reason
// is stored in *error when given.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr);

// Removes the temporary siblings WriteFileAtomic leaves behind for `path` when a process dies
// mid-save ("<name>.tmp<pid>_<n>"), unless the process <pid> still runs (another process may be
// saving right now). A temporary of this process counts as stale too: call this only while this
// process writes no save of `path`. Returns how many were removed.
std::size_t RemoveStaleTempFiles(const std::filesystem::path& path);

// Reads a whole regular file; nothing when it is missing, unreadable or not a regular file
// (a directory, a device, a pipe), with the reason in *error when given.
std::optional<std::string> ReadFile(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace engine
