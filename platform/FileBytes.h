// Reading a whole file, and replacing a file's contents so that a failure
// never leaves a truncated or empty file where a good one was.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// The file's bytes. A file that cannot be opened or read (missing, a folder,
// no access) raises EFOpenError "ファイル <path> は開けません"; one too large
// for memory raises EOutOfMemory.
[[nodiscard]] std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

// Writes bytes to a new file beside the target (same folder, temporary name),
// flushes it to the disk and renames it over the target. An existing target
// keeps its permission bits; a symbolic link is followed, so the file it
// points to is replaced. A target that cannot be created or overwritten (a
// read-only file, a folder, a missing folder, no access, a full disk) raises
// EFCreateError "ファイル <target> を作成できません" and leaves any existing
// file untouched.
void WriteFileReplacing(const std::string& target, std::span<const std::uint8_t> bytes);

// The same with the content made piece by piece while it is written, so that
// a large file needs no copy of itself in memory: next() returns each piece
// in turn and an empty one at the end; a piece stays valid until the next
// call. What next() raises leaves any existing file untouched and is raised on.
using FilePieces = std::function<std::span<const std::uint8_t>()>;
void WriteFileReplacingByPieces(const std::string& target, const FilePieces& next);
