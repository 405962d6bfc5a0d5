#include "FileBytes.h"

#include "Exceptions.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Closes the descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    [[nodiscard]] int Get() const { return fd_; }
    [[nodiscard]] int Release() { return std::exchange(fd_, -1); }
    // Closes now and tells whether the close (which may report a late write error) succeeded.
    [[nodiscard]] bool Close() { return ::close(Release()) == 0; }

private:
    int fd_;
};

// Reads are made in pieces of this size, so that a reader's limit is known
// after the first piece or few.
constexpr std::size_t kReadPiece = 65536;

// A regular file open for reading, or -1. The open itself never waits: an
// ordinary open of a FIFO waits for a writer, so the file is opened
// non-blocking, checked, and only then made blocking again.
int OpenRegularForReading(const std::string& path, struct stat& st) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const int flags = ::fcntl(file.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return -1;
    return file.Release();
}

// Appends at most `count` bytes read from the source; fewer only at its end.
std::size_t ReadPiece(ByteSource& source, std::vector<std::uint8_t>& bytes, std::size_t count) {
    const std::size_t old = bytes.size();
    bytes.resize(old + count);
    const std::size_t n = source.Read(std::span(bytes).subspan(old));
    bytes.resize(old + n);
    return n;
}

std::vector<std::uint8_t> ReadUpToNeed(ByteSource& source, const BytesNeeded& needed) {
    const std::uint64_t fileSize = source.Size();
    std::vector<std::uint8_t> bytes;
    std::optional<std::uint64_t> limit;
    if (!needed)
        limit = fileSize;
    bytes.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(fileSize, limit ? *limit : std::uint64_t{kReadPiece})));
    for (;;) {
        if (!limit && (limit = needed(bytes)))
            bytes.reserve(static_cast<std::size_t>(std::min(fileSize, *limit)));
        // Until the limit is known the pieces double, so that the reader
        // looks at the start a few times only.
        const std::uint64_t wanted =
            std::min(limit ? *limit : bytes.size() + std::max(kReadPiece, bytes.size()), fileSize);
        if (bytes.size() >= wanted) {
            bytes.resize(static_cast<std::size_t>(wanted));
            return bytes;
        }
        if (ReadPiece(source, bytes,
                      static_cast<std::size_t>(std::min<std::uint64_t>(
                          wanted - bytes.size(), std::uint64_t{1} << 24))) == 0)
            return bytes;
    }
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

// The path a chain of symbolic links at `path` ends in, whether or not a file
// is there; empty for a loop.
std::string FollowLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size())
            return {};
        link.resize(static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
    }
    return {};
}

// Root may write anything, so the permission bits are looked at as well: a
// file or folder without any write bit counts as read-only for everyone.
bool Writable(const std::string& path, const struct stat& st, int how) {
    return ::access(path.c_str(), how) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

bool FolderTakesNewNames(const std::string& path) {
    const std::string folder = FolderOf(path);
    struct stat dir {};
    return ::stat(folder.c_str(), &dir) == 0 && Writable(folder, dir, W_OK | X_OK);
}

// True when a file made anew in the folder would not be what the user had:
// the file has other links, another owner or group, or the folder cannot
// take a new name.
bool MustWriteInPlace(const std::string& path, const struct stat& st) {
    struct stat dir {};
    if (!FolderTakesNewNames(path) || ::stat(FolderOf(path).c_str(), &dir) != 0)
        return true;
    const gid_t newGroup = (dir.st_mode & S_ISGID) != 0 ? dir.st_gid : ::getegid();
    return st.st_nlink > 1 || st.st_uid != ::geteuid() || st.st_gid != newGroup;
}

// All the pieces in one buffer.
std::vector<std::uint8_t> Gather(const FilePieces& next) {
    std::vector<std::uint8_t> bytes;
    for (auto piece = next(); !piece.empty(); piece = next())
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    return bytes;
}

// Overwrites the file's bytes where they are, once the whole new content is
// in memory. The space is reserved first, so that a full disk is found before
// the old contents are touched.
bool WriteInPlace(const std::string& path, const FilePieces& next) {
    const std::vector<std::uint8_t> bytes = Gather(next);
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const auto size = static_cast<off_t>(bytes.size());
    if (size > 0 && ::fallocate(file.Get(), 0, 0, size) != 0 && errno != EOPNOTSUPP)
        return false;
    return WriteAll(file.Get(), bytes) && ::ftruncate(file.Get(), size) == 0 &&
           ::fsync(file.Get()) == 0 && file.Close();
}

std::atomic<unsigned> temporaryCounter{0};

// The name of a named temporary beside path: ".NAME.PID-N.tmp".
std::string TemporaryName(const std::string& path) {
    // Short enough to stay within the file-name limit whatever the target's name.
    return FolderOf(path) + "/." + NameOf(path).substr(0, 200) + "." + std::to_string(::getpid()) +
           "-" + std::to_string(temporaryCounter++) + ".tmp";
}

// The process id in a name ".NAME.PID-N.tmp" made for this target, or 0.
pid_t PidOfTemporary(const std::string& entry, const std::string& prefix) {
    if (entry.size() <= prefix.size() + 4 || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - 4, 4, ".tmp") != 0)
        return 0;
    char* end = nullptr;
    const long pid = std::strtol(entry.c_str() + prefix.size(), &end, 10);
    return *end == '-' && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// Removes the named temporaries for this target that processes which no
// longer run left behind (killed during a save).
void RemoveStaleTemporaries(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::string prefix = "." + NameOf(path).substr(0, 200) + ".";
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get())) {
        const pid_t pid = PidOfTemporary(entry->d_name, prefix);
        if (pid != 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            ::unlink((folder + "/" + entry->d_name).c_str());
    }
}

// Gives the anonymous file open at fd the name `name`; fails when the name exists.
bool LinkAnonymous(int fd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
           (errno != EEXIST && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0);
}

// Bytes written after which the disk is asked to start storing them.
constexpr off_t kWriteBackStep = off_t{1} << 20;

// Starts the disk's write of each step of bytes as soon as it is written,
// so that a file made piece by piece while its later pieces are computed is
// mostly on the disk by the time it is flushed. A hint only: the flush at
// the end is what makes the file safe.
class EarlyWriteBack {
public:
    explicit EarlyWriteBack(int fd) : fd_(fd) {}
    void Written(std::size_t count) {
        written_ += static_cast<off_t>(count);
        if (written_ - started_ < kWriteBackStep)
            return;
        (void)::sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
        started_ = written_;
    }

private:
    int fd_;
    off_t written_ = 0;
    off_t started_ = 0;
};

// Fills a new file piece by piece and flushes it; an existing target's
// permission bits are given to it.
bool Fill(int fd, const FilePieces& next, std::optional<mode_t> mode) {
    EarlyWriteBack writeBack(fd);
    for (auto piece = next(); !piece.empty(); piece = next()) {
        if (!WriteAll(fd, piece))
            return false;
        writeBack.Written(piece.size());
    }
    return (!mode || ::fchmod(fd, *mode) == 0) && ::fsync(fd) == 0;
}

// Moves a complete file under a temporary name over the target.
bool RenameOver(const std::string& temporary, const std::string& path) {
    if (::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

// Replaces through a file without a name until it is complete: a kill before
// the link leaves nothing. A new target gets its name in one step; an
// existing one is renamed over from a named link made just before. Empty
// when the file system has no anonymous files.
std::optional<bool> ReplaceThroughAnonymousFile(const std::string& path, const FilePieces& next,
                                                std::optional<mode_t> mode) {
    FileDescriptor file(::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (file.Get() < 0)
        return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? std::nullopt
                                                                         : std::optional(false);
    if (!Fill(file.Get(), next, mode))
        return false;
    if (!mode && LinkAnonymous(file.Get(), path))
        return true;
    const std::string temporary = TemporaryName(path);
    return LinkAnonymous(file.Get(), temporary) && RenameOver(temporary, path);
}

// A piece that cannot be made (its maker raises) removes the temporary.
bool ReplaceThroughNamedFile(const std::string& path, const FilePieces& next,
                             std::optional<mode_t> mode) {
    const std::string temporary = TemporaryName(path);
    FileDescriptor file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
    if (file.Get() < 0)
        return false;
    bool filled = false;
    try {
        filled = Fill(file.Get(), next, mode) && file.Close();
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    if (!filled) {
        ::unlink(temporary.c_str());
        return false;
    }
    return RenameOver(temporary, path);
}

void SyncFolder(const std::string& folder) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        (void)::fsync(dir.Get());
}

bool Replace(const std::string& path, const FilePieces& next, std::optional<mode_t> mode) {
    RemoveStaleTemporaries(path);
    const std::optional<bool> done = ReplaceThroughAnonymousFile(path, next, mode);
    if (!(done ? *done : ReplaceThroughNamedFile(path, next, mode)))
        return false;
    SyncFolder(FolderOf(path));
    return true;
}

// Writes the file the target names by the path that keeps what the user had.
bool WriteTo(const std::string& path, const FilePieces& next) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT && FolderTakesNewNames(path) && Replace(path, next, std::nullopt);
    if (!S_ISREG(st.st_mode) || !Writable(path, st, W_OK))
        return false;
    if (MustWriteInPlace(path, st))
        return WriteInPlace(path, next);
    return Replace(path, next, st.st_mode & 07777);
}

} // namespace

FileSource::FileSource(const std::string& path) : path_(path) {
    struct stat st {};
    fd_ = OpenRegularForReading(path, st);
    if (fd_ < 0)
        throw EFOpenError("ファイル " + path + " は開けません");
    size_ = static_cast<std::uint64_t>(st.st_size);
}

FileSource::~FileSource() {
    ::close(fd_);
}

std::size_t FileSource::Read(std::span<std::uint8_t> into) {
    into =
        into.first(static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size_ - read_)));
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t n = ::read(fd_, into.data() + done, into.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EFOpenError("ファイル " + path_ + " は開けません");
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    read_ += done;
    return done;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path, const BytesNeeded& needed) {
    FileSource file(path);
    return WithMemoryAsException([&] { return ReadUpToNeed(file, needed); });
}

void WriteFileReplacing(const std::string& target, std::span<const std::uint8_t> bytes) {
    bool given = false;
    WriteFileReplacingByPieces(target, [&] {
        given = !given;
        return given ? bytes : std::span<const std::uint8_t>();
    });
}

void WriteFileReplacingByPieces(const std::string& target, const FilePieces& next) {
    const std::string path = FollowLinks(target);
    if (path.empty() || !WriteTo(path, next))
        throw EFCreateError("ファイル " + target + " を作成できません");
}
