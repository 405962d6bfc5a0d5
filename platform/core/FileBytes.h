// Reading a file's bytes without ever waiting on a FIFO or a device and
// without reading more than its reader can use, and replacing a file's
// contents so that a failure or a kill never leaves a truncated file, a stray
// temporary file, or a file that lost its links, owner or mode.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// How many bytes of a file its reader can use at most, judged from the bytes
// read so far (the file's start); nothing while they are too few to tell.
using BytesNeeded = std::function<std::optional<std::uint64_t>(std::span<const std::uint8_t>)>;

// The bytes of a file, read from its start in pieces on demand.
class ByteSource {
public:
    ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;
    virtual ~ByteSource() = default;
    // How many bytes there are.
    [[nodiscard]] virtual std::uint64_t Size() const = 0;
    // Fills `into` with the next bytes and tells how many it gave: fewer
    // than asked only at the end.
    virtual std::size_t Read(std::span<std::uint8_t> into) = 0;
};

// A regular file opened as ReadFileBytes opens it (the same refusals, at
// once); its size is the one it had when opened, so a file that grows while
// it is read is read as far as that. A read error raises EFOpenError
// "ファイル <path> は開けません".
class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    [[nodiscard]] std::uint64_t Size() const override { return size_; }
    std::size_t Read(std::span<std::uint8_t> into) override;

private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t read_ = 0;
};

// The file's bytes, all of them or, with `needed`, at most as many as it
// says. Only a regular file is read: a FIFO, a device, a folder, a missing
// file or one without read access raises EFOpenError "ファイル <path> は開け
// ません" at once, without waiting for a writer. One too large for memory
// raises EOutOfMemory.
[[nodiscard]] std::vector<std::uint8_t> ReadFileBytes(const std::string& path,
                                                      const BytesNeeded& needed = {});

// Writes bytes to the target; a symbolic link there (also one naming a file
// that does not exist yet) is followed, and the file it names is written.
//
// A new file, or an existing one that this process owns, with one link, in
// a folder it may write: an anonymous temporary file in that folder takes the
// bytes, is flushed to the disk, and is linked under the target's name (a
// rename replaces an existing file, which keeps its permission bits). Where
// the file system has no anonymous files, a named temporary ".NAME.PID-N.tmp"
// is used, and those that killed processes left behind are removed first.
//
// An existing file with several hard links, another owner or group, or in a
// folder that cannot be written is overwritten in place (the bytes are all in
// memory by then; the space is reserved first where the file system can), so
// that its links, owner and mode stay.
//
// A target that cannot be created or overwritten (a read-only file, a
// folder, a missing folder, no access, a full disk) raises EFCreateError
// "ファイル <target> を作成できません"; a file replaced by rename is then
// left as it was.
void WriteFileReplacing(const std::string& target, std::span<const std::uint8_t> bytes);

// The same with the content made piece by piece while it is written, so that
// a large file needs no copy of itself in memory (except where it is
// overwritten in place, which waits for the whole content): next() returns
// each piece in turn and an empty one at the end; a piece stays valid until
// the next call. What next() raises leaves any existing file untouched and
// no temporary behind, and is raised on.
using FilePieces = std::function<std::span<const std::uint8_t>()>;
void WriteFileReplacingByPieces(const std::string& target, const FilePieces& next);
