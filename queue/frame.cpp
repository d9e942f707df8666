#include "queue/frame.h"

#include <lz4.h>

#include <bit>
#include <cstring>
#include <stdexcept>

namespace vane {
namespace {

// Alpha bytes of two adjacent B, G, R, A pixels read as one 64-bit word.
constexpr std::uint64_t kAlphaOfTwoPixels =
    std::endian::native == std::endian::little ? 0xFF000000FF000000ull : 0x000000FF000000FFull;

inline std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// True when any of the four pixels at p has a non-zero alpha byte.
inline bool anyAlphaInFour(const std::uint8_t* p) {
  return ((load64(p) | load64(p + 8)) & kAlphaOfTwoPixels) != 0;
}

// True when any of the sixteen pixels at p has a non-zero alpha byte: four groups of four
// tested with one branch, which lets a transparent row be read at memory speed.
inline bool anyAlphaInSixteen(const std::uint8_t* p) {
  const std::uint64_t v = load64(p) | load64(p + 8) | load64(p + 16) | load64(p + 24) |
                          load64(p + 32) | load64(p + 40) | load64(p + 48) | load64(p + 56);
  return (v & kAlphaOfTwoPixels) != 0;
}

// Column of the first pixel in the row with non-zero alpha, or width when there is none.
std::uint32_t firstVisible(const std::uint8_t* row, std::uint32_t width) {
  std::uint32_t i = 0;
  while (width - i >= 16 && !anyAlphaInSixteen(row + std::size_t{i} * 4))
    i += 16;
  while (width - i >= 4 && !anyAlphaInFour(row + std::size_t{i} * 4))
    i += 4;
  for (; i < width; ++i) {
    if (row[std::size_t{i} * 4 + 3] != 0)
      return i;
  }
  return width;
}

// Column of the last pixel with non-zero alpha, given that column `first` has one.
std::uint32_t lastVisible(const std::uint8_t* row, std::uint32_t width, std::uint32_t first) {
  std::uint32_t end = width;  // columns [end, width) are known to be transparent
  while (end - first >= 4 && !anyAlphaInFour(row + std::size_t{end - 4} * 4))
    end -= 4;
  while (end > first + 1 && row[std::size_t{end - 1} * 4 + 3] == 0)
    --end;
  return end - 1;
}

// Scratch buffer of the calling thread for rectangles whose rows are not contiguous.
std::vector<std::uint8_t>& scratch() {
  thread_local std::vector<std::uint8_t> buffer;
  return buffer;
}

// Whether a width x height picture lies within the limits.
bool pictureFits(std::uint32_t width, std::uint32_t height) {
  return width >= 1 && width <= kMaxFrameSide && height >= 1 && height <= kMaxFrameSide &&
         std::uint64_t{width} * height <= kMaxFramePixels;
}

// Packs the visible rectangle of a region of `frame`'s picture into `frame`: the region is
// width x height pixels at (regionX, regionY), starting at `pixels` with rows `stride` bytes
// apart, and the picture is transparent outside it. The input has been checked.
void packVisible(const std::uint8_t* pixels, std::uint32_t stride, std::uint32_t width,
                 std::uint32_t height, std::uint32_t regionX, std::uint32_t regionY, Frame& frame) {
  std::uint32_t left = width, right = 0, top = height, bottom = 0;
  for (std::uint32_t i = 0; i < height; ++i) {
    const std::uint8_t* row = pixels + std::size_t{i} * stride;
    const std::uint32_t first = firstVisible(row, width);
    if (first == width)
      continue;
    const std::uint32_t last = lastVisible(row, width, first);
    if (first < left)
      left = first;
    if (last > right)
      right = last;
    if (i < top)
      top = i;
    bottom = i;
  }
  if (top == height)
    return;

  frame.x = regionX + left;
  frame.y = regionY + top;
  frame.contentWidth = right - left + 1;
  frame.contentHeight = bottom - top + 1;

  const std::uint8_t* source = pixels + std::size_t{top} * stride + std::size_t{left} * 4;
  const std::size_t rowBytes = std::size_t{frame.contentWidth} * 4;
  const std::size_t total = rowBytes * frame.contentHeight;
  if (rowBytes != stride) {
    std::vector<std::uint8_t>& buffer = scratch();
    buffer.resize(total);
    for (std::uint32_t r = 0; r < frame.contentHeight; ++r) {
      std::memcpy(buffer.data() + r * rowBytes, source + std::size_t{r} * stride, rowBytes);
    }
    source = buffer.data();
  }

  // total <= 67108864, far below LZ4's input limit, so the int conversions are exact.
  frame.data.resize(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(total))));
  const int n = LZ4_compress_default(reinterpret_cast<const char*>(source),
                                     reinterpret_cast<char*>(frame.data.data()),
                                     static_cast<int>(total), static_cast<int>(frame.data.size()));
  if (n <= 0)
    throw std::runtime_error("frame compression failed");
  frame.data.resize(static_cast<std::size_t>(n));
}

}  // namespace

Frame packFrame(const std::uint8_t* pixels, std::uint32_t stride, std::uint32_t width,
                std::uint32_t height) {
  Frame frame;
  frame.width = width;
  frame.height = height;
  if (pixels == nullptr || !pictureFits(width, height) || stride < std::uint64_t{width} * 4)
    return frame;
  packVisible(pixels, stride, width, height, 0, 0, frame);
  return frame;
}

Frame packRegion(const std::uint8_t* pixels, std::uint32_t stride, std::uint32_t regionX,
                 std::uint32_t regionY, std::uint32_t regionWidth, std::uint32_t regionHeight,
                 std::uint32_t width, std::uint32_t height) {
  Frame frame;
  frame.width = width;
  frame.height = height;
  if (pixels == nullptr || !pictureFits(width, height) || regionWidth < 1 || regionHeight < 1 ||
      std::uint64_t{regionX} + regionWidth > width ||
      std::uint64_t{regionY} + regionHeight > height || stride < std::uint64_t{regionWidth} * 4) {
    return frame;
  }
  packVisible(pixels, stride, regionWidth, regionHeight, regionX, regionY, frame);
  return frame;
}

bool unpackFrame(const Frame& frame, std::vector<std::uint8_t>& out) {
  if (frame.contentWidth == 0 || frame.contentHeight == 0) {
    out.clear();
    return frame.data.empty();
  }
  const std::uint64_t n = std::uint64_t{frame.contentWidth} * frame.contentHeight * 4;
  if (frame.contentWidth > kMaxFrameSide || frame.contentHeight > kMaxFrameSide ||
      n > kMaxContentBytes || frame.data.empty() ||
      frame.data.size() > static_cast<std::uint64_t>(LZ4_compressBound(static_cast<int>(n)))) {
    return false;
  }
  out.resize(static_cast<std::size_t>(n));
  const int r = LZ4_decompress_safe(reinterpret_cast<const char*>(frame.data.data()),
                                    reinterpret_cast<char*>(out.data()),
                                    static_cast<int>(frame.data.size()), static_cast<int>(n));
  return r >= 0 && static_cast<std::uint64_t>(r) == n;
}

}  // namespace vane
