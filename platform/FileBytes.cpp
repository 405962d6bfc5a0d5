#include "FileBytes.h"

#include "Exceptions.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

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
    // Closes now and tells whether the close (which may report a late write error) succeeded.
    [[nodiscard]] bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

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

// A new, empty file in the folder of path, created with the usual permissions
// (0666 less the umask); its name goes to tempName.
int CreateTemporaryBeside(const std::string& path, std::string& tempName) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.rfind('/');
    // Short enough to stay within the file-name limit whatever the target's name.
    const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1, 200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = FolderOf(path) + "/." + base + "." + std::to_string(::getpid()) + "-" +
                   std::to_string(counter++) + ".tmp";
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void SyncFolder(const std::string& folder) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        (void)::fsync(dir.Get());
}

// The file to replace: the target itself, or what a symbolic link there points
// to. Empty when an existing target must not be overwritten; mode receives the
// permission bits an existing target has (0 when there is none).
std::string WritablePath(const std::string& target, mode_t& mode) {
    struct stat st {};
    mode = 0;
    if (::stat(target.c_str(), &st) != 0)
        return errno == ENOENT ? target : std::string();
    // The permission bits are checked as well because access() lets root write anything.
    if (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0 ||
        (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return {};
    char* real = ::realpath(target.c_str(), nullptr);
    if (real == nullptr)
        return {};
    std::string path(real);
    std::free(real);
    mode = st.st_mode & 07777;
    return path;
}

} // namespace

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    const auto fail = [&] { return EFOpenError("ファイル " + path + " は開けません"); };
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw fail();
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw fail();
        if (n == 0)
            return bytes;
        try {
            bytes.insert(bytes.end(), buffer, buffer + n);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        }
    }
}

void WriteFileReplacing(const std::string& target, std::span<const std::uint8_t> bytes) {
    bool given = false;
    WriteFileReplacingByPieces(target, [&] {
        given = !given;
        return given ? bytes : std::span<const std::uint8_t>();
    });
}

void WriteFileReplacingByPieces(const std::string& target, const FilePieces& next) {
    const auto fail = [&] { return EFCreateError("ファイル " + target + " を作成できません"); };
    mode_t mode = 0;
    const std::string path = WritablePath(target, mode);
    if (path.empty())
        throw fail();
    std::string tempName;
    FileDescriptor temp(CreateTemporaryBeside(path, tempName));
    if (temp.Get() < 0)
        throw fail();
    bool written = true;
    try {
        for (auto piece = next(); written && !piece.empty(); piece = next())
            written = WriteAll(temp.Get(), piece);
    } catch (...) {
        ::unlink(tempName.c_str());
        throw;
    }
    written = written && (mode == 0 || ::fchmod(temp.Get(), mode) == 0) &&
              ::fsync(temp.Get()) == 0 && temp.Close() &&
              ::rename(tempName.c_str(), path.c_str()) == 0;
    if (!written) {
        ::unlink(tempName.c_str());
        throw fail();
    }
    SyncFolder(FolderOf(path));
}
