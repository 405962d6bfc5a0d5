// Pieces made on other threads reach the writer in order, and a failure on
// either side ends the other instead of leaving it waiting.
#include "tools/OrderedPieces.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace {

std::vector<uint8_t> Piece(int32_t index) {
    return std::vector<uint8_t>(3, static_cast<uint8_t>(index));
}

TEST(OrderedPieces, PiecesPutInAnyOrderAreTakenInTheirOwn) {
    OrderedPieces pieces(6, 2);
    std::thread makers[2];
    for (int32_t m = 0; m < 2; ++m)
        makers[m] = std::thread([&, m] {
            // Maker 1 runs ahead with the odd pieces and must wait for the even.
            for (int32_t index = 1 - m; index < 6; index += 2)
                pieces.Put(index, Piece(index));
        });
    for (int32_t index = 0; index < 6; ++index) {
        const auto piece = pieces.Take();
        ASSERT_EQ(piece.size(), 3u);
        EXPECT_EQ(piece[0], index);
    }
    EXPECT_TRUE(pieces.Take().empty());
    for (std::thread& maker : makers)
        maker.join();
}

TEST(OrderedPieces, TheMakersFailureReachesTheWriterAndTheWritersReleasesTheMakers) {
    OrderedPieces failed(3, 1);
    std::thread failing(
        [&] { failed.Fail(std::make_exception_ptr(std::runtime_error("no memory"))); });
    EXPECT_THROW((void)failed.Take(), std::runtime_error); // waiting for piece 0
    failing.join();

    OrderedPieces cancelled(3, 1);
    bool released = false;
    std::thread maker([&] {
        try {
            cancelled.Put(2, Piece(2)); // too far ahead: waits for the writer
        } catch (const OrderedPieces::Cancelled&) {
            released = true;
        }
    });
    cancelled.Cancel();
    maker.join();
    EXPECT_TRUE(released);
}

} // namespace
