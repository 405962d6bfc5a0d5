#include "CodecTestSupport.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace codec_test;
namespace fs = std::filesystem;

const std::vector<std::uint8_t> kOld = {'o', 'l', 'd'};

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Makes writes beyond a few bytes fail (EFBIG) while it lives, as a full disk would.
class FileSizeLimit {
public:
    FileSizeLimit() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST(WriteFileReplacing, ReplacesAFileKeepingItsPermissionsAndLeavesNothingElse) {
    TempFolder folder;
    WriteFileReplacing(folder / "a.bmp", kOld);
    fs::permissions(folder / "a.bmp", fs::perms(0640));
    fs::create_symlink("a.bmp", folder / "link.bmp");
    const std::vector<std::uint8_t> fresh(100000, 7);
    WriteFileReplacing(folder / "link.bmp", fresh); // through the link to a.bmp
    EXPECT_EQ(ReadFileBytes(folder / "a.bmp"), fresh);
    EXPECT_EQ(fs::status(folder / "a.bmp").permissions(), fs::perms(0640));
    EXPECT_TRUE(fs::is_symlink(folder / "link.bmp"));
    EXPECT_EQ(NamesIn(folder / ""), (std::vector<std::string>{"a.bmp", "link.bmp"}));
}

TEST(WriteFileReplacing, AFailedWriteLeavesTheOldFileIntact) {
    const struct {
        const char* name;
        std::string target; // in the temporary folder
        std::function<void(const TempFolder&)> prepare;
        bool diskFull;
    } cases[] = {
        {"read-only file", "old.bmp",
         [](const TempFolder& f) { fs::permissions(f / "old.bmp", fs::perms(0444)); }, false},
        {"missing folder", "missing/new.bmp", [](const TempFolder&) {}, false},
        {"folder", "dir.bmp", [](const TempFolder& f) { fs::create_directory(f / "dir.bmp"); },
         false},
        {"write fails", "old.bmp", [](const TempFolder&) {}, true},
        // Written in place: the space is reserved before a byte changes.
        {"write fails in place", "old.bmp",
         [](const TempFolder& f) { fs::create_hard_link(f / "old.bmp", f / "link.bmp"); }, true},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        WriteFileReplacing(folder / "old.bmp", kOld);
        c.prepare(folder);
        const std::vector<std::string> before = NamesIn(folder / "");
        const std::string target = folder / c.target;
        const std::string message = MessageOf<EFCreateError>([&] {
            std::optional<FileSizeLimit> limit;
            if (c.diskFull)
                limit.emplace();
            WriteFileReplacing(target, std::vector<std::uint8_t>(1000, 1));
        });
        EXPECT_EQ(message, "ファイル " + target + " を作成できません") << c.name;
        EXPECT_EQ(ReadFileBytes(folder / "old.bmp"), kOld) << c.name;
        EXPECT_EQ(NamesIn(folder / ""), before) << c.name;
    }
}

// Pieces make the file in order; a piece that cannot be made (its maker
// raises) leaves the old file and no temporary behind.
TEST(WriteFileReplacing, PieceByPiece) {
    TempFolder folder;
    WriteFileReplacing(folder / "old.bmp", kOld);
    const std::vector<std::vector<std::uint8_t>> pieces = {{1, 2}, {3}, {4, 5, 6}};
    size_t next = 0;
    WriteFileReplacingByPieces(folder / "new.bmp", [&]() -> std::span<const std::uint8_t> {
        return next < pieces.size() ? std::span(pieces[next++]) : std::span<const std::uint8_t>();
    });
    EXPECT_EQ(ReadFileBytes(folder / "new.bmp"), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));

    next = 0;
    EXPECT_EQ(MessageOf<EOutOfMemory>([&] {
                  WriteFileReplacingByPieces(folder / "old.bmp",
                                             [&]() -> std::span<const std::uint8_t> {
                                                 if (next++ == 1)
                                                     throw EOutOfMemory();
                                                 return pieces[0];
                                             });
              }),
              EOutOfMemory().Message());
    EXPECT_EQ(ReadFileBytes(folder / "old.bmp"), kOld);
    EXPECT_EQ(NamesIn(folder / ""), (std::vector<std::string>{"new.bmp", "old.bmp"}));
}

TEST(ReadFileBytes, RefusesWhatCannotBeRead) {
    TempFolder folder;
    for (const std::string& path : {folder / "missing.bmp", folder / ""})
        EXPECT_EQ(MessageOf<EFOpenError>([&] { (void)ReadFileBytes(path); }),
                  "ファイル " + path + " は開けません");
}

// An ordinary open of a FIFO waits until someone writes to it, and a device
// such as /dev/zero never ends: both hung the program.
TEST(ReadFileBytes, AFifoOrADeviceIsRefusedWithoutWaiting) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "x.bmp").c_str(), 0600), 0);
    for (const std::string& path : {folder / "x.bmp", std::string("/dev/zero")})
        EXPECT_EQ(MessageOf<EFOpenError>([&] { (void)ReadFileBytes(path); }),
                  "ファイル " + path + " は開けません");
}

// A huge file whose start says it needs little was read whole.
TEST(ReadFileBytes, AHugeFileIsReadOnlyAsFarAsItsReaderNeeds) {
    TempFolder folder;
    const std::string path = folder / "huge.bmp";
    WriteFileReplacing(path, std::vector<std::uint8_t>{5, 0, 0});
    fs::resize_file(path, std::uintmax_t{1} << 32); // sparse: costs no disk
    // The first byte says how many thousands of bytes the reader can use.
    const BytesNeeded thousands = [](std::span<const std::uint8_t> start) {
        return start.empty() ? std::nullopt : std::optional<std::uint64_t>(start[0] * 1000);
    };
    EXPECT_EQ(ReadFileBytes(path, thousands).size(), 5000u);
    const BytesNeeded neverTold = [](std::span<const std::uint8_t> start) {
        return start.size() < 200000 ? std::nullopt : std::optional<std::uint64_t>(start.size());
    };
    EXPECT_GE(ReadFileBytes(path, neverTold).size(), 200000u);
    EXPECT_LT(ReadFileBytes(path, neverTold).size(), 300000u);
    fs::resize_file(path, 3);
    EXPECT_EQ(ReadFileBytes(path, thousands).size(), 3u);
}

struct stat StatusOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// The replace by rename made a new file: other hard links kept the old
// contents, and the owner, group and mode became the saver's.
TEST(WriteFileReplacing, AFileWithHardLinksOrAnotherOwnerIsWrittenInPlace) {
    TempFolder folder;
    const std::string path = folder / "a.bmp";
    WriteFileReplacing(path, kOld);
    fs::permissions(path, fs::perms(0604));
    fs::create_hard_link(path, folder / "b.bmp");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 4321, 4321), 0);
    }
    const struct stat before = StatusOf(path);
    const std::vector<std::uint8_t> fresh(70000, 9);
    WriteFileReplacing(path, fresh);
    const struct stat after = StatusOf(path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(ReadFileBytes(folder / "b.bmp"), fresh);
    WriteFileReplacing(path, kOld); // shorter: the rest is cut off
    EXPECT_EQ(ReadFileBytes(folder / "b.bmp"), kOld);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
}

// A writable file in a read-only folder was refused, since no temporary
// file could be made beside it.
TEST(WriteFileReplacing, AWritableFileInAReadOnlyFolderIsOverwritten) {
    TempFolder folder;
    WriteFileReplacing(folder / "a.bmp", kOld);
    fs::permissions(folder.Path(), fs::perms(0555));
    const std::vector<std::uint8_t> fresh(5000, 3);
    WriteFileReplacing(folder / "a.bmp", fresh);
    EXPECT_EQ(ReadFileBytes(folder / "a.bmp"), fresh);
    EXPECT_EQ(MessageOf<EFCreateError>([&] { WriteFileReplacing(folder / "new.bmp", fresh); }),
              "ファイル " + folder / "new.bmp" + " を作成できません");
    fs::permissions(folder.Path(), fs::perms(0755));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.bmp"}));
}

// A link naming a file that did not exist yet was replaced by a regular file.
TEST(WriteFileReplacing, ADanglingLinkIsWrittenThrough) {
    TempFolder folder;
    fs::create_directory(folder / "pictures");
    fs::create_symlink("pictures/new.bmp", folder / "link.bmp");
    fs::create_symlink("link.bmp", folder / "link2.bmp");
    const std::vector<std::uint8_t> fresh(300, 4);
    WriteFileReplacing(folder / "link2.bmp", fresh);
    EXPECT_TRUE(fs::is_symlink(folder / "link.bmp"));
    EXPECT_TRUE(fs::is_symlink(folder / "link2.bmp"));
    EXPECT_EQ(ReadFileBytes(folder / "pictures/new.bmp"), fresh);
    EXPECT_EQ(fs::status(folder / "pictures/new.bmp").permissions(), fs::perms(0666 & ~[] {
                  const mode_t mask = ::umask(0);
                  ::umask(mask);
                  return mask;
              }()));
}

// Saves killed at random moments left hidden temporary files for ever.
TEST(WriteFileReplacing, AKilledSaveLeavesNoStrayFile) {
    TempFolder folder;
    const std::string path = folder / "a.bmp";
    const std::vector<std::uint8_t> big(16 << 20, 1);
    WriteFileReplacing(path, big);
    std::mt19937 random(12);
    for (int kill = 0; kill < 20; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                for (;;)
                    WriteFileReplacing(path, big);
            } catch (...) {
            }
            ::_exit(1);
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(1000, 60000)(random));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        EXPECT_EQ(fs::file_size(path), big.size());
    }
    // A temporary name is held only between a link and a rename; the next
    // save removes any such name a killed save left.
    WriteFileReplacing(path, kOld);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.bmp"}));
}

TEST(WriteFileReplacing, RemovesOnlyTheTemporariesOfProcessesThatAreGone) {
    TempFolder folder;
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string stale = ".a.bmp." + std::to_string(gone) + "-0.tmp";
    const std::string live = ".a.bmp." + std::to_string(::getpid()) + "-999.tmp";
    for (const std::string& name : {std::string("a.bmp"), stale, live})
        WriteFileReplacing(folder / name, kOld);
    WriteFileReplacing(folder / "a.bmp", kOld);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{live, "a.bmp"}));
}

} // namespace
