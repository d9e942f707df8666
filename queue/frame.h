// Packed video frames.
//
// A captured picture is reduced to the bounding rectangle of its pixels whose alpha byte is
// non-zero, and that rectangle is compressed as one plain LZ4 block. The same packed form
// travels from capture to the queue, is stored in clip files and is handed out by playback.

#pragma once

#include <cstdint>
#include <vector>

namespace vane {

// Limits of a picture and of its unpacked content.
inline constexpr std::uint32_t kMaxFrameSide = 8192;
inline constexpr std::uint64_t kMaxFramePixels = 16777216;
inline constexpr std::uint64_t kMaxContentBytes = 67108864;

// One packed frame. Invariants of a frame made by packFrame:
//   - an empty picture has contentWidth = contentHeight = 0 and empty data, while width and
//     height still carry the picture size;
//   - otherwise the rectangle (x, y, contentWidth, contentHeight) lies inside width x height
//     and data is one LZ4 block of contentHeight rows of contentWidth * 4 bytes, top row
//     first, rows without gaps, each pixel as captured (B, G, R, A).
struct Frame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t contentWidth = 0;
  std::uint32_t contentHeight = 0;
  std::vector<std::uint8_t> data;
};

// Packs a 4-byte-per-pixel picture whose rows lie `stride` bytes apart. Bad input (null
// pixels, a side outside 1..8192, more than 16777216 pixels, stride < width * 4) gives an
// empty picture of the size passed. Throws std::runtime_error("frame compression failed")
// when LZ4 reports failure. Each calling thread keeps one scratch buffer for non-contiguous
// rectangles.
Frame packFrame(const std::uint8_t* pixels, std::uint32_t stride, std::uint32_t width,
                std::uint32_t height);

// Packs a picture of which only a region is at hand: the region is regionWidth x regionHeight
// pixels at (regionX, regionY) inside a width x height picture, `pixels` is its top-left pixel
// and its rows lie `stride` bytes apart. Every pixel of the picture outside the region is taken
// as transparent, so for a picture that is, the result is exactly packFrame's for the whole
// picture (the same rectangle in picture coordinates, the same LZ4 block). Bad input (null
// pixels, a picture outside packFrame's limits, an empty region or one reaching outside the
// picture, stride < regionWidth * 4) gives an empty picture of the size passed. Throws as
// packFrame does.
Frame packRegion(const std::uint8_t* pixels, std::uint32_t stride, std::uint32_t regionX,
                 std::uint32_t regionY, std::uint32_t regionWidth, std::uint32_t regionHeight,
                 std::uint32_t width, std::uint32_t height);

// Writes the rectangle's pixels into `out` (resized to contentWidth * contentHeight * 4) and
// returns true. An empty picture clears `out` and returns whether its data is empty too.
// Returns false, leaving `out` unchanged, for a rectangle beyond the limits or data that is
// empty or larger than LZ4 can produce for it; returns false too when LZ4 rejects the data
// or it unpacks to another length (`out` then holds undefined bytes of the right size).
bool unpackFrame(const Frame& frame, std::vector<std::uint8_t>& out);

}  // namespace vane
