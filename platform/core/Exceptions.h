// The exception classes of the program. Every failure that reaches the user
// is one of these: the message is the text the user sees, in UTF-8.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A text that does not convert to a number.
class EConvertError : public Exception {
    using Exception::Exception;
};

// Faults of real arithmetic, raised instead of letting infinities or NaNs flow on.
class EZeroDivide : public Exception {
public:
    EZeroDivide() : Exception("0 による浮動小数点数除算") {}
};
class EInvalidOp : public Exception {
public:
    EInvalidOp() : Exception("不正な浮動小数点数演算命令") {}
};
class EOverflow : public Exception {
public:
    EOverflow() : Exception("浮動小数点数のオーバーフロー") {}
};

// Picture files: a picture kind the loader does not know, a bitmap the reader
// refuses, a fatal libjpeg error, and the assignment of one picture kind to another.
class EInvalidGraphic : public Exception {
    using Exception::Exception;
};
class EJPEG : public Exception {
    using Exception::Exception;
};
class EConvertGraphic : public Exception {
    using Exception::Exception;
};

// Files that cannot be opened for reading or created for writing.
class EFOpenError : public Exception {
    using Exception::Exception;
};
class EFCreateError : public Exception {
    using Exception::Exception;
};

// Memory for a picture or a grid could not be had.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("メモリが不足しています") {}
};

// Runs work, raising EOutOfMemory where the standard library reports memory
// it could not have (bad_alloc, or a length beyond what a container holds).
template <typename Work> auto WithMemoryAsException(Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    } catch (const std::length_error&) {
        throw EOutOfMemory();
    }
}
