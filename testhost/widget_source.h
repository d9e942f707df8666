// A scripted donation widget that stands in for OBS's browser source in the host tests. It
// registers under the browser source's type id ("browser_source") with the browser source's
// settings and defaults, so the plugin meets it the way it meets a real widget page; the real
// browser plugin is never built here.
//
// Each instance plays a script of alerts, timed from the script's start (or shows a still
// picture that a test gives it, see showStill):
//  - Video: during an alert the widget draws the alert's rectangle, opaque, on a transparent
//    background; between alerts it draws nothing. Which alert a frame shows is decided at the
//    frame's video time (obs_get_video_frame_time() in video_tick), so frame T shows alert A
//    exactly when A.start <= T < A.start + A.length. The bottom quarter of the rectangle is a
//    stamp: kStampBits cells, black for 0 and white for 1, most significant bit on the left,
//    holding the number of frames the alert had shown before this one (modulo 2^kStampBits).
//    readStamp() decodes it.
//  - Audio: like a page whose sound OBS controls, the widget outputs audio only when its
//    `reroute_audio` setting is on (obs-browser's default is off: the sound goes to the
//    speakers and the source outputs none). Then, during an alert with a tone, it pushes a sine
//    of the alert's frequency and amplitude (the same on both channels, phase 0 at the alert's
//    start) as 48 kHz stereo float planar blocks of at most kWidgetBlockFrames frames, each
//    block pushed once it has been "played" in real time. Block timestamps lie on
//    os_gettime_ns: sample frame n of an alert is stamped start + n * 10^9 / 48000, so the
//    blocks of an alert are contiguous and its first block starts exactly at the alert's
//    start. Between alerts it pushes nothing.
//
// How the picture reaches OBS (the setting kPageTextureKey, off by default):
//  - Off: the widget draws its alert's rectangles straight into OBS's target and nothing
//    between alerts. Every test and tool draws it so.
//  - On (for the benchmarks): it draws as obs-browser 2.23 (OBS 30.2) draws a page on Linux. The
//    page is a full-size BGRA texture holding premultiplied pixels, transparent between alerts;
//    each frame the widget draws that whole texture with the default effect's "Draw" technique,
//    the texture read through its sRGB view and the framebuffer's sRGB conversion on, blended
//    GS_BLEND_ONE, GS_BLEND_INVSRCALPHA. Like a page, which paints only when something changed,
//    it redraws its texture only when its picture changes: each frame of an alert (the stamp
//    moves on), once when an alert ends. The pictures are the same in both ways.
//
// The script is kept in the source's settings under kScriptKey with its start under
// kScriptStartKey, so a saved and reloaded scene collection keeps it and, like a reloaded page,
// does not play again what was over before; a script given through the settings without a
// start starts when the source is created or updated with a changed script.

#pragma once

#include <obs.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvtest {

inline constexpr const char* kWidgetSourceId = "browser_source";
inline constexpr const char* kScriptKey = "tv_script";
inline constexpr const char* kScriptStartKey = "tv_script_start";  // ns on os_gettime_ns
inline constexpr const char* kPageTextureKey = "tv_page_texture";  // bool, see above
inline constexpr std::uint32_t kWidgetSampleRate = 48000;
inline constexpr std::uint32_t kWidgetBlockFrames = 480;  // 10 ms
inline constexpr std::uint32_t kStampBits = 8;

// The output flags the widget registers with (those of obs-browser 30, less interaction).
inline constexpr std::uint32_t kWidgetOutputFlags = OBS_SOURCE_VIDEO | OBS_SOURCE_AUDIO |
                                                    OBS_SOURCE_CUSTOM_DRAW |
                                                    OBS_SOURCE_DO_NOT_DUPLICATE | OBS_SOURCE_SRGB;

struct Alert {
  std::int64_t startMs = 0;  // from the script's start
  std::int64_t lengthMs = 0;
  // The rectangle, in the widget's pixels; at least kStampBits wide and 4 high.
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t rgb = 0xFFFFFF;  // 0xRRGGBB, drawn opaque
  double toneHz = 0.0;           // 0: the alert makes no sound
  float amplitude = 0.0f;

  bool operator==(const Alert&) const = default;
};

// What the widget did with one alert of its current script.
struct Played {
  std::size_t alert = 0;           // index in the script
  std::uint64_t firstFrameNs = 0;  // video time of the first frame that showed it; 0: none
  std::uint64_t lastFrameNs = 0;   // video time of the last frame that showed it so far
  std::uint64_t frames = 0;        // frames that showed it
  std::uint64_t firstAudioNs = 0;  // timestamp of its first pushed block; 0: none
  std::uint64_t audioFrames = 0;   // sample frames pushed so far
};

// A rectangle of a still picture: one colour of one alpha.
struct Patch {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t rgb = 0xFFFFFF;  // 0xRRGGBB
  std::uint8_t alpha = 255;
};

// Registers the widget's source type. Call after obs_startup; later calls do nothing.
void registerWidgetSource();

// Replaces the widget's script (and its history) and starts it at `startNs` on os_gettime_ns,
// or now when 0; the script is also written to the source's settings. Alerts must be in start
// order, must not overlap and must fit the rules above (std::invalid_argument otherwise).
// Alerts that ended before the call are skipped.
void setScript(obs_source_t* widget, std::vector<Alert> alerts, std::uint64_t startNs = 0);
std::vector<Alert> script(obs_source_t* widget);
std::uint64_t scriptStartNs(obs_source_t* widget);

// Makes the widget draw a still picture in place of its script's alerts, in every rendering
// until endStill: `patches` in order over transparent black, each blended as a page's pixels
// are (a patch of alpha a over nothing leaves alpha a and its colour times a); none: a
// transparent picture. Its script's frames and sound go on being counted meanwhile. For tests
// that render the same picture again and again, whatever OBS's clock does.
void showStill(obs_source_t* widget, std::vector<Patch> patches);
void endStill(obs_source_t* widget);

// The alerts of the current script that showed a frame or pushed audio, in script order.
std::vector<Played> history(obs_source_t* widget);
// Video time of the last frame the widget ticked; 0 before its first.
std::uint64_t lastTickNs(obs_source_t* widget);

// The settings text of a script, and back (nullopt when the text is not a script).
std::string formatScript(const std::vector<Alert>& alerts);
std::optional<std::vector<Alert>> parseScript(std::string_view text);

// Reads the stamp of `alert` from BGRA pixels laid out as the widget draws them (`bgra` is the
// widget's top-left pixel, `stride` bytes per row); nullopt when a cell is not clearly black or
// white.
std::optional<std::uint32_t> readStamp(const std::uint8_t* bgra, std::size_t stride,
                                       const Alert& alert);

}  // namespace tvtest
