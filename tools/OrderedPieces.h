// A file's pieces made on other threads in any order and handed to its writer
// in their own order, so that a large file is written while it is made and
// never held whole: the makers put piece k when it is ready, waiting while it
// is too far ahead of the writer, and the writer takes pieces 0, 1, 2, ...
// A failure on either side ends both.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <span>
#include <vector>

class OrderedPieces {
public:
    // `count` pieces; a maker waits while its piece is `ahead` or more past the
    // one the writer waits for.
    OrderedPieces(int32_t count, int32_t ahead);

    // Makers: a buffer for a piece, one the writer has finished with when
    // there is one, so that the pieces reuse a few buffers' memory.
    [[nodiscard]] std::vector<uint8_t> Spare();
    // Makers: piece `index`. Raises Cancelled once the writer has given up.
    void Put(int32_t index, std::vector<uint8_t> bytes);
    // Makers: the making failed; the writer raises `failure` on its next Take.
    void Fail(std::exception_ptr failure);

    // The writer: the next piece, valid until the next call; empty after the
    // last. Raises what the makers failed with.
    std::span<const uint8_t> Take();
    // The writer: it will take no more; waiting makers are released.
    void Cancel();

    struct Cancelled {};

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::map<int32_t, std::vector<uint8_t>> ready_;
    std::vector<uint8_t> current_;
    std::vector<std::vector<uint8_t>> spares_;
    int32_t count_;
    int32_t ahead_;
    int32_t next_ = 0; // the piece the writer takes next
    bool cancelled_ = false;
    std::exception_ptr failure_;
};
