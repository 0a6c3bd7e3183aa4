#pragma once
// The two process-wide memory images of the Кальво-2 meters, shared by every
// reading: g_Kalvo2UpperMem holds four images of the device addresses
// 0x8000-0xFFFF (32768 bytes each, bank k at k x 32768), g_Kalvo2LowerMem
// eight images of 0x2000-0x5FFF (16384 bytes each, bank k at k x 16384).
//
// The worker writes them while it reads a meter; the main window saves them
// ("Сохранить ТИС2..."). Every access goes through one lock, so a copy taken
// on the user-interface thread is never torn by a write in progress:
//
//     std::vector<std::uint8_t> file = Kalvo2ImagesSnapshot();  // 262144 bytes
//
// Offsets and lengths outside an image are cut to it; nothing is ever
// written or read beyond the 131072 bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

class CKalvo2MemImage {
public:
    static constexpr std::size_t kSize = 131072;

    constexpr CKalvo2MemImage() = default;
    CKalvo2MemImage(const CKalvo2MemImage&) = delete;
    CKalvo2MemImage& operator=(const CKalvo2MemImage&) = delete;

    // All bytes to zero.
    void Clear();
    // Copies `n` bytes into the image at `offset` (cut at the image's end).
    void Write(std::size_t offset, const void* data, std::size_t n);
    // Copies `n` bytes of the image from `offset` into `out` (cut at the
    // image's end); returns the count copied.
    std::size_t Read(std::size_t offset, void* out, std::size_t n) const;
    // The whole image.
    std::vector<std::uint8_t> Copy() const;

private:
    friend std::vector<std::uint8_t> Kalvo2ImagesSnapshot();
    std::uint8_t m_bytes[kSize] = {};
};

// Bank layout of the two images.
inline constexpr std::size_t kKalvo2UpperBankSize = 32768;  // banks 0..3
inline constexpr std::size_t kKalvo2LowerBankSize = 16384;  // banks 0..7
inline constexpr std::size_t kKalvo2ImagesFileSize = 2 * CKalvo2MemImage::kSize;

extern CKalvo2MemImage g_Kalvo2UpperMem;
extern CKalvo2MemImage g_Kalvo2LowerMem;

// Both images in one copy taken under the lock: g_Kalvo2UpperMem, then
// g_Kalvo2LowerMem (262144 bytes, the layout of the saved file).
std::vector<std::uint8_t> Kalvo2ImagesSnapshot();
