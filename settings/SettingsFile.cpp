#include "SettingsFile.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FileBytes.h"

#include "platform/core/Numbers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The writer's numbers stay far below this length; refusing longer ones keeps
// the memory of a read bounded whatever the file holds.
constexpr size_t kMaxNumberLength = 1024;

bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}

// The bytes of a file as a text-mode stream delivers them: CR dropped, and the
// text ends at a byte 26 (Ctrl-Z). Bytes arrive in chunks from `nextChunk`,
// which returns an empty view at the end of the file.
class TextReader {
public:
    static constexpr int kEnd = -1;

    explicit TextReader(std::function<std::string_view()> nextChunk)
        : nextChunk_(std::move(nextChunk)) {}

    int Peek() {
        while (!ended_) {
            if (chunk_.empty()) {
                chunk_ = nextChunk_();
                ended_ = chunk_.empty();
            } else if (chunk_.front() == '\r') {
                chunk_.remove_prefix(1);
            } else if (chunk_.front() == 26) {
                ended_ = true;
            } else {
                return static_cast<unsigned char>(chunk_.front());
            }
        }
        return kEnd;
    }

    void Advance() { chunk_.remove_prefix(1); }

    void SkipSpace() {
        while (IsSpace(Peek()))
            Advance();
    }

    // Skips one word, unread, however long it is; false when there is none.
    bool SkipWord() {
        SkipSpace();
        if (Peek() == kEnd)
            return false;
        while (Peek() != kEnd && !IsSpace(Peek()))
            Advance();
        return true;
    }

    // Reads a number as a stream extraction of a double does: the longest run
    // of [sign] digits [. digits] [(e|E) [sign] digits], stopping before the
    // first byte that cannot continue it. No number, an exponent without
    // digits or a value beyond the double range is a failed read.
    std::optional<double> ReadNumber() {
        SkipSpace();
        std::string text;
        bool tooLong = false;
        const auto take = [&] {
            if (text.size() < kMaxNumberLength)
                text += static_cast<char>(Peek());
            else
                tooLong = true;
            Advance();
        };
        const auto takeDigits = [&] {
            size_t count = 0;
            for (; IsDigit(Peek()); ++count)
                take();
            return count;
        };
        const auto takeSign = [&] {
            if (Peek() == '+' || Peek() == '-')
                take();
        };
        takeSign();
        size_t digits = takeDigits();
        if (Peek() == '.') {
            take();
            digits += takeDigits();
        }
        if (digits == 0)
            return std::nullopt;
        if (Peek() == 'e' || Peek() == 'E') {
            take();
            takeSign();
            if (takeDigits() == 0)
                return std::nullopt;
        }
        if (tooLong)
            return std::nullopt;
        return ToDouble(text);
    }

private:
    // Correctly rounded and independent of the locale.
    static std::optional<double> ToDouble(std::string_view text) {
        if (text.front() == '+')
            text.remove_prefix(1);
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }

    std::function<std::string_view()> nextChunk_;
    std::string_view chunk_;
    bool ended_ = false;
};

// BinningFactor for a stored B, or nothing when B truncated does not fit 32 bits.
std::optional<int32_t> TruncateBinning(double b) {
    const double t = std::trunc(b);
    if (t < INT32_MIN || t > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(t);
}

SettingsFileValues ParseText(TextReader& reader) {
    SettingsFileValues values;
    for (double& value : values.storedSettings) {
        if (!reader.SkipWord())
            break;
        const std::optional<double> number = reader.ReadNumber();
        if (!number)
            break;
        value = *number;
    }
    double& b = values.storedSettings[KeyB];
    const std::optional<int32_t> binning = TruncateBinning(b);
    if (!binning)
        b = 0;
    values.binningFactor = binning.value_or(0);
    return values;
}

// C's "%g": 6 significant digits, trailing zeros dropped, exponent form when
// the rounded value is below 1e-4 or from 1e6 on; std::to_chars formats it as
// the "C" locale does, whatever the process's locale.
std::string GeneralSixDigits(double value) {
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::string Line(char key, const std::string& value) {
    return std::string{key, ' '} + value + "\r\n";
}

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

} // namespace

SettingsFileValues ParseSettingsFile(std::string_view bytes) {
    TextReader reader([bytes]() mutable { return std::exchange(bytes, {}); });
    return ParseText(reader);
}

SettingsFileValues ReadSettingsFileAt(const std::filesystem::path& path) {
    const SettingsFileValues unreadable = ParseSettingsFile({});
    // Non-blocking, so that a FIFO of that name cannot hang the start-up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? SettingsFileValues{} : unreadable;
    const File file(::fdopen(fd, "rb"), &std::fclose);
    if (!file) {
        ::close(fd);
        return unreadable;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return unreadable;
    if (S_ISDIR(status.st_mode))
        return SettingsFileValues{};
    if (!S_ISREG(status.st_mode))
        return unreadable;
    // A read error ends the text where it happens, as the end of the file would.
    char buffer[4096];
    TextReader reader(
        [&] { return std::string_view(buffer, std::fread(buffer, 1, sizeof buffer, file.get())); });
    return ParseText(reader);
}

std::string FormatSettingsFile(const SimulationTexts& fields, int32_t binningFactor) {
    std::string text;
    for (size_t key = KeyX; key < kTextCount; ++key)
        text += Line(kSettingsTexts[key].letter,
                     GeneralSixDigits(checked::Store(StrToFloat(fields[key]))));
    return text + Line(kBinningLetter, std::to_string(binningFactor));
}

void WriteSettingsFileAt(const std::filesystem::path& path, const SimulationTexts& fields,
                         int32_t binningFactor) {
    const std::string text = FormatSettingsFile(fields, binningFactor);
    // Settings that cannot be saved are given up silently: the program closes normally.
    try {
        WriteFileReplacing(
            path.string(),
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    } catch (const EFCreateError&) {
    }
}

SimulationTexts StoredTexts(const std::array<double, kSettingsKeyCount>& stored) {
    SimulationTexts texts;
    for (size_t key = KeyX; key < kTextCount; ++key)
        texts[key] = FloatToStr(stored[key]);
    return texts;
}
