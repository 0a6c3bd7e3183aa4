// The two Кальво-2 memory images: layout of the snapshot, bounds, and a copy
// taken while the worker writes is never torn.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "reading/Kalvo2Images.h"

namespace {

// An empty range counts as uniform: the predicate that reads p[0] then never runs.
bool Uniform(const std::uint8_t* p, std::size_t n)
{
    return std::all_of(p, p + n, [&](std::uint8_t b) { return b == p[0]; });
}

TEST(Kalvo2Images, SnapshotIsUpperThenLowerAndWritesStayInside)
{
    g_Kalvo2UpperMem.Clear();
    g_Kalvo2LowerMem.Clear();
    const std::uint8_t a[3] = {1, 2, 3};
    // 3 * 32768 = 98304. The upper image comes first in the snapshot, so this offset is checked
    // unchanged below, while offsets of the lower image gain 131072.
    g_Kalvo2UpperMem.Write(3 * kKalvo2UpperBankSize, a, 3);    // bank 3 of the upper image
    g_Kalvo2LowerMem.Write(7 * kKalvo2LowerBankSize + 1, a, 3);  // bank 7 of the lower image
    std::uint8_t tail[100];
    std::fill(tail, tail + 100, 0xEE);
    g_Kalvo2LowerMem.Write(CKalvo2MemImage::kSize - 10, tail, 100);  // cut to 10 bytes
    g_Kalvo2LowerMem.Write(CKalvo2MemImage::kSize, tail, 100);       // nothing

    const std::vector<std::uint8_t> s = Kalvo2ImagesSnapshot();
    ASSERT_EQ(s.size(), 262144u);
    EXPECT_EQ(s[98304], 1);
    EXPECT_EQ(s[98306], 3);
    EXPECT_EQ(s[131072 + 114688], 0);
    EXPECT_EQ(s[131072 + 114689], 1);
    EXPECT_EQ(s[262144 - 11], 0);
    EXPECT_EQ(s[262144 - 10], 0xEE);
    EXPECT_EQ(s.back(), 0xEE);
    // The two short writes leave six non-zero bytes and the cut one leaves ten. Any further
    // non-zero byte would mean that a write landed outside its range.
    EXPECT_EQ(std::count(s.begin(), s.end(), 0), 262144 - 6 - 10);

    std::uint8_t out[8] = {};
    // Four bytes remain before the end, so the read is cut to 4 and the return value tells how
    // much of out was filled.
    EXPECT_EQ(g_Kalvo2LowerMem.Read(CKalvo2MemImage::kSize - 4, out, 8), 4u);
    EXPECT_EQ(out[3], 0xEE);
    EXPECT_EQ(g_Kalvo2UpperMem.Copy().size(), CKalvo2MemImage::kSize);

    g_Kalvo2UpperMem.Clear();
    g_Kalvo2LowerMem.Clear();
    const std::vector<std::uint8_t> cleared = Kalvo2ImagesSnapshot();
    EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(Kalvo2Images, ACopyTakenWhileTheWorkerWritesIsNeverTorn)
{
    std::atomic<bool> stop{false};
    // The counter wraps from 255 to 0, which is still a uniform fill. The images are written by
    // two separate calls, so a snapshot may hold different values in its halves; that is why the
    // halves are checked apart.
    std::thread worker([&] {
        std::vector<std::uint8_t> image(CKalvo2MemImage::kSize);
        for (std::uint8_t k = 1; !stop.load(); ++k) {
            std::fill(image.begin(), image.end(), k);
            g_Kalvo2UpperMem.Write(0, image.data(), image.size());
            g_Kalvo2LowerMem.Write(0, image.data(), image.size());
        }
    });
    int torn = 0;
    for (int i = 0; i < 300; ++i) {
        const std::vector<std::uint8_t> s = Kalvo2ImagesSnapshot();
        if (!Uniform(s.data(), CKalvo2MemImage::kSize) ||
            !Uniform(s.data() + CKalvo2MemImage::kSize, CKalvo2MemImage::kSize))
            ++torn;
    }
    // The flag must be set before join, or the worker loops for ever. The images are cleared after
    // join, when nothing can fill them again.
    stop = true;
    worker.join();
    EXPECT_EQ(torn, 0);
    g_Kalvo2UpperMem.Clear();
    g_Kalvo2LowerMem.Clear();
}

}  // namespace
