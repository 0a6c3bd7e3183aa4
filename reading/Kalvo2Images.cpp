/*
 * Holds two fixed-size byte images and moves bytes in and out of them by copying under one mutex,
 * so no caller gets a pointer to the live bytes. Write and Read first cut the range with Fit; the
 * snapshot joins both images in one locked step.
 */
#include "reading/Kalvo2Images.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {
// One lock for both images, so a snapshot of the pair is consistent too.
std::mutex g_imagesLock;

// Tests the offset first because the unsigned subtraction below would wrap for an offset past the
// end. Offset 131000 with n 128 gives 72.
std::size_t Fit(std::size_t offset, std::size_t n)
{
    if (offset >= CKalvo2MemImage::kSize)
        return 0;
    return std::min(n, CKalvo2MemImage::kSize - offset);
}
}  // namespace

CKalvo2MemImage g_Kalvo2UpperMem;
CKalvo2MemImage g_Kalvo2LowerMem;

void CKalvo2MemImage::Clear()
{
    std::lock_guard<std::mutex> lock(g_imagesLock);
    std::memset(m_bytes, 0, sizeof m_bytes);
}

void CKalvo2MemImage::Write(std::size_t offset, const void* data, std::size_t n)
{
    n = Fit(offset, n);
    if (n == 0 || !data)
        return;
    std::lock_guard<std::mutex> lock(g_imagesLock);
    std::memcpy(m_bytes + offset, data, n);
}

std::size_t CKalvo2MemImage::Read(std::size_t offset, void* out, std::size_t n) const
{
    n = Fit(offset, n);
    if (n == 0 || !out)
        return 0;
    std::lock_guard<std::mutex> lock(g_imagesLock);
    std::memcpy(out, m_bytes + offset, n);
    return n;
}

std::vector<std::uint8_t> CKalvo2MemImage::Copy() const
{
    std::vector<std::uint8_t> out(kSize);
    Read(0, out.data(), kSize);
    return out;
}

std::vector<std::uint8_t> Kalvo2ImagesSnapshot()
{
    std::vector<std::uint8_t> out(kKalvo2ImagesFileSize);
    std::lock_guard<std::mutex> lock(g_imagesLock);
    // Copies m_bytes directly: calling Read or Copy here would lock the same non-recursive mutex
    // twice.
    std::memcpy(out.data(), g_Kalvo2UpperMem.m_bytes, CKalvo2MemImage::kSize);
    std::memcpy(out.data() + CKalvo2MemImage::kSize, g_Kalvo2LowerMem.m_bytes, CKalvo2MemImage::kSize);
    return out;
}
