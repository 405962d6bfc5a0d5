// Replacing a file's contents so that a crash or a full disk leaves either the
// old file or the complete new one, never a file cut short.
#pragma once

#include <filesystem>
#include <string_view>

// Writes `bytes` to a new file beside `path` (same folder, so the rename stays
// on one file system), flushes it to the disk and renames it over `path`.
// Returns false when any step fails; `path` is then untouched and the new
// file removed. The new file gets the permissions of a plain create (0666
// less the umask).
[[nodiscard]] bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);
