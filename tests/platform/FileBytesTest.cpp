#include "CodecTestSupport.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/resource.h>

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
    } cases[] = {
        {"read-only file", "old.bmp",
         [](const TempFolder& f) { fs::permissions(f / "old.bmp", fs::perms(0444)); }},
        {"missing folder", "missing/new.bmp", [](const TempFolder&) {}},
        {"folder", "dir.bmp", [](const TempFolder& f) { fs::create_directory(f / "dir.bmp"); }},
        {"write fails", "old.bmp", nullptr},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        WriteFileReplacing(folder / "old.bmp", kOld);
        if (c.prepare)
            c.prepare(folder);
        const std::vector<std::string> before = NamesIn(folder / "");
        const std::string target = folder / c.target;
        const std::string message = MessageOf<EFCreateError>([&] {
            std::optional<FileSizeLimit> limit;
            if (!c.prepare)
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

} // namespace
