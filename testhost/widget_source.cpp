#include "testhost/widget_source.h"

#include <callback/calldata.h>
#include <callback/proc.h>
#include <graphics/graphics.h>
#include <graphics/vec4.h>
#include <util/platform.h>
#include <util/util_uint64.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <mutex>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace tvtest {
namespace {

constexpr std::uint64_t kNsPerMs = 1'000'000;
constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
// Waits longer than this are slept on the condition variable, so that a new script or the
// source's destruction wakes the audio thread; shorter ones with os_sleepto_ns.
constexpr std::uint64_t kShortWaitNs = 20 * kNsPerMs;

// obs-browser's defaults (30.x, Linux build: no shared textures, so a custom frame rate).
constexpr const char* kDefaultUrl = "https://obsproject.com/browser-source";
constexpr const char* kDefaultCss =
    "body { background-color: rgba(0, 0, 0, 0); margin: 0px auto; overflow: hidden; }";
constexpr long long kDefaultWidth = 800;
constexpr long long kDefaultHeight = 600;
constexpr long long kDefaultFps = 30;
constexpr long long kDefaultControlLevel = 1;  // read access to OBS status

// Alert times are offsets from the script's start: with a start at 10 s, a startMs of 500 falls at
// 10.5 s on the os_gettime_ns clock. The cast needs startMs not to be negative, which scriptFault
// ensures.
std::uint64_t alertStartNs(const Alert& alert, std::uint64_t scriptStartNs) {
  return scriptStartNs + static_cast<std::uint64_t>(alert.startMs) * kNsPerMs;
}

std::uint64_t alertEndNs(const Alert& alert, std::uint64_t scriptStartNs) {
  return alertStartNs(alert, scriptStartNs) + static_cast<std::uint64_t>(alert.lengthMs) * kNsPerMs;
}

// Rounds down to whole samples. At a rate of 48000, for example, 250 ms would be 12000 sample
// frames.
std::uint64_t alertSampleFrames(const Alert& alert) {
  return static_cast<std::uint64_t>(alert.lengthMs) * kWidgetSampleRate / 1000;
}

// A negative amplitude still sounds, as an inverted wave; exactly zero is silence.
bool hasSound(const Alert& alert) {
  return alert.toneHz > 0.0 && alert.amplitude != 0.0f;
}

// Why the script cannot be played, or nullptr.
const char* scriptFault(const std::vector<Alert>& alerts) {
  // Both ways in, update and setScript, run this check before start, so the drawing and audio code
  // can rely on its rules without testing them again.
  for (std::size_t i = 0; i < alerts.size(); ++i) {
    const Alert& alert = alerts[i];
    if (alert.startMs < 0 || alert.lengthMs <= 0)
      return "an alert starts before 0 or is empty";
    // Below these sizes the divisions by kStampBits and by 4 would give stamp cells without width
    // or a band without height.
    if (alert.width < kStampBits || alert.height < 4)
      return "an alert rectangle is too small";
    if (alert.rgb > 0xFFFFFF)
      return "an alert colour is not 0xRRGGBB";
    // A tone at or above half the sample rate cannot be represented and would sound as a lower
    // one.
    if (!std::isfinite(alert.toneHz) || alert.toneHz < 0.0 ||
        alert.toneHz >= kWidgetSampleRate / 2.0 || !std::isfinite(alert.amplitude)) {
      return "an alert tone is out of range";
    }
    // Comparing neighbours is enough because lengths are positive. An alert of 500 ms at 0 may be
    // followed by one at 500, but not at 499. tick and audioLoop depend on this order.
    if (i > 0 && alert.startMs < alerts[i - 1].startMs + alerts[i - 1].lengthMs) {
      return "alerts overlap or are out of order";
    }
  }
  return nullptr;
}

// The sprite is drawn from the origin, so the matrix is shifted to (x, y) and restored afterwards.
// The colour is passed without being multiplied by alpha; the caller's blend state decides how
// alpha counts.
void fillRect(gs_effect_t* solid, gs_eparam_t* color, std::uint32_t x, std::uint32_t y,
              std::uint32_t width, std::uint32_t height, std::uint32_t rgb,
              std::uint8_t alpha = 255) {
  vec4 value;
  vec4_set(&value, static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
           static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f,
           static_cast<float>(alpha) / 255.0f);
  gs_effect_set_vec4(color, &value);
  gs_matrix_push();
  gs_matrix_translate3f(static_cast<float>(x), static_cast<float>(y), 0.0f);
  while (gs_effect_loop(solid, "Solid"))
    gs_draw_sprite(nullptr, 0, width, height);
  gs_matrix_pop();
}

class Widget {
 public:
  Widget(obs_data_t* settings, obs_source_t* source) : source_(source) {
    // Leaves a way from the bare obs_source_t back to this object, which Widget::of uses.
    proc_handler_add(obs_source_get_proc_handler(source), "void tv_widget(out ptr widget)",
                     &Widget::findSelf, this);
    // The script is set before the thread starts, so the audio loop finds a complete state on its
    // first pass.
    update(settings);
    audio_ = std::thread([this] { audioLoop(); });
  }

  ~Widget() {
    {
      // The flag is set under the lock so that the audio thread cannot test it, miss the
      // notification and then sleep for good. The join must come before the members it uses are
      // destroyed.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    audio_.join();
    if (page_) {
      // Graphics objects may be freed only inside the graphics context, and this destructor may
      // run on another thread.
      obs_enter_graphics();
      gs_texrender_destroy(page_);
      obs_leave_graphics();
    }
  }

  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  static Widget* of(obs_source_t* source) {
    // The id alone is not proof: a real browser source carries the same one but has no tv_widget
    // procedure, so the call below fails and it is refused too.
    if (!source || std::strcmp(obs_source_get_id(source), kWidgetSourceId) != 0) {
      throw std::invalid_argument("not a widget source");
    }
    // The call data lives in this fixed stack buffer, so there is nothing to free afterwards.
    std::uint8_t stack[128];
    calldata_t data;
    calldata_init_fixed(&data, stack, sizeof stack);
    if (!proc_handler_call(obs_source_get_proc_handler(source), "tv_widget", &data)) {
      throw std::invalid_argument("not a widget source");
    }
    return static_cast<Widget*>(calldata_ptr(&data, "widget"));
  }

  void update(obs_data_t* settings) {
    // Clamped before the cast, since a negative setting would otherwise become a huge unsigned
    // size.
    width_ =
        static_cast<std::uint32_t>(std::max<long long>(0, obs_data_get_int(settings, "width")));
    height_ =
        static_cast<std::uint32_t>(std::max<long long>(0, obs_data_get_int(settings, "height")));
    rerouteAudio_ = obs_data_get_bool(settings, "reroute_audio");
    pageTexture_ = obs_data_get_bool(settings, kPageTextureKey);

    const std::string text = obs_data_get_string(settings, kScriptKey);
    {
      // A settings change that leaves the script text alone, such as a new width, stops here and
      // does not restart the alerts.
      std::lock_guard lock(mutex_);
      if (text == scriptText_)
        return;
    }
    // Parsed and checked without the lock, so that drawing and sound go on meanwhile.
    std::optional<std::vector<Alert>> alerts = parseScript(text);
    const char* fault = alerts ? scriptFault(*alerts) : "the text is not a script";
    if (fault) {
      blog(LOG_WARNING, "widget '%s': ignoring its script: %s", obs_source_get_name(source_),
           fault);
      // A faulty script plays as an empty one. Its text is still remembered by start, so the same
      // text does not warn again at the next settings change.
      alerts.emplace();
    }
    // A page reloaded with its collection keeps the script's own start: alerts already over
    // (also before a restart: os_gettime_ns runs on) do not play again.
    // A script given with a start of its own keeps it (so does a page reloaded with its
    // collection). A script changed after the page loaded that still carries the previous
    // script's start, or one without a start, starts now and keeps that start in the settings,
    // where a reloaded collection finds it.
    long long savedStart = obs_data_get_int(settings, kScriptStartKey);
    std::uint64_t previousStart = 0;
    {
      std::lock_guard lock(mutex_);
      previousStart = startNs_;
    }
    // For example, a script started at 5 s is edited in the settings: the saved start still says 5
    // s, equal to the previous one, so it is dropped and the new script starts now.
    if (loaded_ && savedStart == static_cast<long long>(previousStart))
      savedStart = 0;
    loaded_ = true;
    if (savedStart <= 0) {
      savedStart = static_cast<long long>(os_gettime_ns());
      obs_data_set_int(settings, kScriptStartKey, savedStart);
    }
    start(std::move(*alerts), text, static_cast<std::uint64_t>(savedStart));
  }

  // Starts `alerts` at `startNs`; they have been checked.
  void start(std::vector<Alert> alerts, std::string text, std::uint64_t startNs) {
    {
      // Everything that describes the script changes under one lock, so no thread sees new alerts
      // with old times. played_ gets one entry for each alert, because tick and audioLoop index it
      // with the script's index.
      std::lock_guard lock(mutex_);
      script_ = std::move(alerts);
      scriptText_ = std::move(text);
      startNs_ = startNs;
      startedAtNs_ = os_gettime_ns();
      played_.assign(script_.size(), Played{});
      for (std::size_t i = 0; i < played_.size(); ++i)
        played_[i].alert = i;
      shown_.reset();  // a new page is blank until its first frame
      // Tells the audio thread to begin again and makes the page texture differ from what it
      // holds, even when the new script equals the old one.
      ++version_;
    }
    // The audio thread may be waiting without a time limit, at the end of the old script, or for
    // an alert that no longer exists.
    wake_.notify_all();
  }

  std::vector<Alert> script() const {
    std::lock_guard lock(mutex_);
    return script_;
  }

  std::uint64_t scriptStartNs() const {
    std::lock_guard lock(mutex_);
    return startNs_;
  }

  std::vector<Played> history() const {
    std::lock_guard lock(mutex_);
    std::vector<Played> out;
    for (const Played& played : played_) {
      // Alerts not yet seen or heard are left out, so a position in the result need not be the
      // script's index; Played::alert holds that one.
      if (played.frames > 0 || played.audioFrames > 0)
        out.push_back(played);
    }
    return out;
  }

  std::uint64_t lastTickNs() const {
    std::lock_guard lock(mutex_);
    return lastTickNs_;
  }

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

  // Graphics thread, once per frame: picks the alert this frame shows.
  void tick() {
    // Frame times run on the same clock as os_gettime_ns, so they can be compared with the
    // script's start directly.
    const std::uint64_t frameNs = obs_get_video_frame_time();
    std::lock_guard lock(mutex_);
    lastTickNs_ = frameNs;
    shown_.reset();
    for (std::size_t i = 0; i < script_.size(); ++i) {
      // The start counts and the end does not: an alert from 500 to 700 ms shows in a frame at 500
      // but not in one at 700. Two adjoining alerts therefore never claim the same frame, and the
      // first match is enough.
      if (frameNs >= alertStartNs(script_[i], startNs_) &&
          frameNs < alertEndNs(script_[i], startNs_)) {
        Played& played = played_[i];
        // Counted here and not in render, so the counter moves once per tick however often the
        // source is drawn, and also while a still covers the alert.
        if (played.frames == 0)
          played.firstFrameNs = frameNs;
        played.lastFrameNs = frameNs;
        ++played.frames;
        shown_ = i;
        break;
      }
    }
  }

  void showStill(std::optional<std::vector<Patch>> patches) {
    std::lock_guard lock(mutex_);
    // An empty list of patches is still a still and shows a blank picture; nullopt gives the
    // screen back to the script.
    still_ = std::move(patches);
    ++stillVersion_;
  }

  // Graphics context (the graphics thread, or a test rendering the source).
  void render() {
    // Works from a copy, so the mutex is not held during the drawing calls.
    const Picture picture = currentPicture();
    if (pageTexture_) {
      renderPage(picture);
      return;
    }
    if (!picture.still && !picture.alert)
      return;
    // The colours are written as they are, like the page's own pixels.
    const bool previousSrgb = gs_framebuffer_srgb_enabled();
    // With sRGB conversion on, the written values would be changed, and a test comparing pixels
    // with the script's colours would not find them.
    gs_enable_framebuffer_srgb(false);
    drawPicture(picture);
    gs_enable_framebuffer_srgb(previousSrgb);
  }

 private:
  // What one frame shows: a still, the current alert with its stamp, or nothing.
  struct Picture {
    // When set, it hides the script's alert, and the alert fields below stay empty.
    std::optional<std::vector<Patch>> still;
    std::uint64_t stillVersion = 0;
    std::optional<std::size_t> shown;  // the alert's index in the script
    std::optional<Alert> alert;
    std::uint32_t stamp = 0;
    std::uint64_t scriptVersion = 0;
  };

  // What the page texture holds; it is redrawn when this changes.
  struct PageContent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool still = false;
    std::uint64_t stillVersion = 0;
    std::optional<std::size_t> shown;
    std::uint32_t stamp = 0;
    std::uint64_t scriptVersion = 0;

    // Any differing field makes renderPage draw the texture again, so whatever changes the picture
    // must be a field here.
    bool operator==(const PageContent&) const = default;
  };

  Picture currentPicture() const {
    Picture picture;
    std::lock_guard lock(mutex_);
    picture.still = still_;
    picture.stillVersion = stillVersion_;
    picture.scriptVersion = version_;
    if (!picture.still && shown_) {
      picture.shown = shown_;
      picture.alert = script_[*shown_];
      // tick has already counted this frame, so the first one is stamped 0. shown_ is set only
      // after that count, which keeps the subtraction from going below zero.
      picture.stamp = static_cast<std::uint32_t>(played_[*shown_].frames - 1);
    }
    return picture;
  }

  // Draws the picture's rectangles into the current target, blended as the caller set.
  static void drawPicture(const Picture& picture) {
    gs_effect_t* solid = obs_get_base_effect(OBS_EFFECT_SOLID);
    gs_eparam_t* color = gs_effect_get_param_by_name(solid, "color");
    if (picture.still) {
      for (const Patch& patch : *picture.still)
        fillRect(solid, color, patch.x, patch.y, patch.width, patch.height, patch.rgb, patch.alpha);
      return;
    }
    if (!picture.alert)
      return;
    const Alert& alert = *picture.alert;
    fillRect(solid, color, alert.x, alert.y, alert.width, alert.height, alert.rgb);
    // readStamp repeats this geometry, so the two must change together. Division rounds down: with
    // 16 cells, a width of 100 would give cells of 6 pixels and leave 4 columns at the right in
    // the alert's colour.
    const std::uint32_t cellWidth = alert.width / kStampBits;
    const std::uint32_t bandHeight = alert.height / 4;
    const std::uint32_t bandY = alert.y + alert.height - bandHeight;
    for (std::uint32_t cell = 0; cell < kStampBits; ++cell) {
      // The highest bit is drawn leftmost. A stamp of 5 ends in the cells white, black, white.
      const bool bit = (picture.stamp >> (kStampBits - 1 - cell)) & 1U;
      fillRect(solid, color, alert.x + cell * cellWidth, bandY, cellWidth, bandHeight,
               bit ? 0xFFFFFFU : 0x000000U);
    }
  }

  // The page's way (widget_source.h): the picture goes into a full-size texture when it has
  // changed, and the whole texture is drawn every frame, as obs-browser's video_render does.
  void renderPage(const Picture& picture) {
    // Read once, so that the recorded content and the texture have the same size even if update
    // changes the settings meanwhile.
    const std::uint32_t width = width_, height = height_;
    if (width == 0 || height == 0)
      return;
    const PageContent content{
        width,         height,        picture.still.has_value(), picture.stillVersion,
        picture.shown, picture.stamp, picture.scriptVersion};
    if (!page_)
      page_ = gs_texrender_create(GS_BGRA, GS_ZS_NONE);
    if (!page_)
      return;
    // The stamp is part of the content, so a running alert is redrawn for each new frame, while an
    // idle page or a still keeps its texture.
    if (!pageContent_ || *pageContent_ != content) {
      // A texrender refuses to begin again until it has been reset.
      gs_texrender_reset(page_);
      if (!gs_texrender_begin(page_, width, height))
        return;
      vec4 clear;
      vec4_zero(&clear);
      gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
      gs_ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -100.0f, 100.0f);
      // A page's pixels: premultiplied alpha, colours as they are.
      gs_blend_state_push();
      // Multiplies colour by alpha on the way in but adds alpha itself unscaled. White at alpha
      // 128 over the cleared texture is stored as about 0.5 in all four channels; a plain alpha
      // blend would store an alpha of about 0.25.
      gs_blend_function_separate(GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA, GS_BLEND_ONE,
                                 GS_BLEND_INVSRCALPHA);
      const bool previousSrgb = gs_framebuffer_srgb_enabled();
      gs_enable_framebuffer_srgb(false);
      drawPicture(picture);
      gs_enable_framebuffer_srgb(previousSrgb);
      gs_blend_state_pop();
      gs_texrender_end(page_);
      // Recorded only after a finished drawing, so a failed begin is tried again at the next
      // render.
      pageContent_ = content;
    }
    gs_texture_t* texture = gs_texrender_get_texture(page_);
    if (!texture)
      return;

    // obs-browser's BrowserSource::Render, on Linux (no shared texture, so no extra texture:
    // the texture is sampled linearly through its sRGB view).
    gs_effect_t* effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
    const bool previousSrgb = gs_framebuffer_srgb_enabled();
    gs_enable_framebuffer_srgb(true);
    gs_blend_state_push();
    // The texture's colours are already multiplied by alpha, so the source factor is one;
    // multiplying again would darken translucent parts.
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
    gs_effect_set_texture_srgb(gs_effect_get_param_by_name(effect, "image"), texture);
    while (gs_effect_loop(effect, "Draw"))
      gs_draw_sprite(texture, 0, 0, 0);
    gs_blend_state_pop();
    gs_enable_framebuffer_srgb(previousSrgb);
  }

  static void findSelf(void* self, calldata_t* data) { calldata_set_ptr(data, "widget", self); }

  // Plays the sound of each alert in turn, a block at a time as real time passes.
  void audioLoop() {
    // Holds the mutex except while it sleeps, computes samples or calls OBS. After each of those
    // gaps the script may be another one, so the loop checks the version before it relies on its
    // position.
    std::vector<float> samples(kWidgetBlockFrames);
    std::unique_lock lock(mutex_);
    std::uint64_t seenVersion = 0;
    std::size_t next = 0;          // alert being played
    std::uint64_t doneFrames = 0;  // of its sample frames

    while (!stopping_) {
      if (seenVersion != version_) {
        seenVersion = version_;
        next = 0;
        doneFrames = 0;
      }
      if (next >= script_.size()) {
        // Needs no condition of its own: after any wake-up, even a spurious one, the loop tests
        // stopping_ and the version again.
        wake_.wait(lock);
        continue;
      }
      const Alert& alert = script_[next];
      const std::uint64_t total = alertSampleFrames(alert);
      // Passes over silent alerts, finished ones and those already over when the script was given.
      // One that was only partly over is played from its first sample, its overdue blocks
      // following each other without a wait.
      if (!hasSound(alert) || doneFrames >= total || alertEndNs(alert, startNs_) <= startedAtNs_) {
        ++next;
        doneFrames = 0;
        continue;
      }

      const std::uint64_t startNs = alertStartNs(alert, startNs_);
      // The last block is shorter when the alert does not fill it.
      const auto frames = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(kWidgetBlockFrames, total - doneFrames));
      // Computed from the alert's start each time, so rounding does not add up over the blocks,
      // and with a helper that avoids overflow in the product. At 48000 Hz, for instance, 960
      // frames done put the block 20 ms after the start.
      const std::uint64_t blockNs =
          startNs + util_mul_div64(doneFrames, kNsPerSecond, kWidgetSampleRate);
      // A block is due at its end, not its start, as if it had just been played.
      const std::uint64_t dueNs =
          startNs + util_mul_div64(doneFrames + frames, kNsPerSecond, kWidgetSampleRate);
      const std::uint64_t nowNs = os_gettime_ns();
      if (dueNs > nowNs) {
        if (dueNs - nowNs > kShortWaitNs) {
          // Stops 10 ms early and leaves the rest to the precise sleep: a block due in 100 ms
          // waits about 90 ms here, then goes round the loop again.
          wake_.wait_for(lock, std::chrono::nanoseconds(dueNs - nowNs - kShortWaitNs / 2));
        } else {
          // This sleep cannot be interrupted, but it lasts 20 ms at most. The lock is released so
          // that tick and render are not held up.
          lock.unlock();
          os_sleepto_ns(dueNs);
          lock.lock();
        }
        continue;  // the script may have changed meanwhile
      }

      // The block has been played: hand it to OBS.
      const double hz = alert.toneHz;
      const float amplitude = alert.amplitude;
      const std::size_t index = next;
      const bool output = rerouteAudio_;
      lock.unlock();
      for (std::uint32_t i = 0; i < frames; ++i) {
        // Time counts from the alert's start, not the block's, so the wave continues without a
        // jump from one block to the next.
        const double t = static_cast<double>(doneFrames + i) / kWidgetSampleRate;
        samples[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * t));
      }
      if (output) {
        obs_source_audio audio = {};
        audio.data[0] = reinterpret_cast<const std::uint8_t*>(samples.data());
        // Both stereo channels share the one buffer of samples.
        audio.data[1] = audio.data[0];
        audio.frames = frames;
        audio.speakers = SPEAKERS_STEREO;
        audio.format = AUDIO_FORMAT_FLOAT_PLANAR;
        audio.samples_per_sec = kWidgetSampleRate;
        // Carries the block's planned time, so a late wake-up of this thread does not shift the
        // sound.
        audio.timestamp = blockNs;
        obs_source_output_audio(source_, &audio);
      }
      lock.lock();
      // played_ now belongs to the new script, where index could mean another alert or lie past
      // the end.
      if (seenVersion != version_)
        continue;  // that block belonged to the previous script
      // Without rerouting, OBS receives nothing and the history counts nothing, yet doneFrames
      // moves on. Switching it on during an alert therefore joins the tone at the right place.
      if (output) {
        Played& played = played_[index];
        if (played.audioFrames == 0)
          played.firstAudioNs = blockNs;
        played.audioFrames += frames;
      }
      doneFrames += frames;
    }
  }

  obs_source_t* const source_;  // not referenced: the source owns this
  // Atomic because update writes these while the graphics and audio threads read them without the
  // mutex.
  std::atomic<std::uint32_t> width_ = 0;
  std::atomic<std::uint32_t> height_ = 0;
  std::atomic<bool> rerouteAudio_ = false;
  std::atomic<bool> pageTexture_ = false;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<Alert> script_;
  // The text as given, even if it was faulty; update compares with it to see whether the script
  // changed.
  std::string scriptText_;
  bool loaded_ = false;  // the first update (creation or load) has been seen
  std::uint64_t startNs_ = 0;
  std::uint64_t startedAtNs_ = 0;  // when the script was given; alerts over by then are skipped
  std::uint64_t version_ = 0;
  std::vector<Played> played_;  // one per alert
  std::optional<std::size_t> shown_;
  std::optional<std::vector<Patch>> still_;  // drawn instead of the script's alerts
  std::uint64_t stillVersion_ = 0;
  std::uint64_t lastTickNs_ = 0;

  // Graphics context only: the page texture and what it holds (nullopt: not drawn yet).
  gs_texrender_t* page_ = nullptr;
  std::optional<PageContent> pageContent_;

  std::thread audio_;  // last: it starts after everything it reads
};

// With reroute_audio off by default, a widget's tones do not reach OBS until a test or user turns
// it on.
void getDefaults(obs_data_t* settings) {
  obs_data_set_default_string(settings, "url", kDefaultUrl);
  obs_data_set_default_bool(settings, "is_local_file", false);
  obs_data_set_default_int(settings, "width", kDefaultWidth);
  obs_data_set_default_int(settings, "height", kDefaultHeight);
  obs_data_set_default_int(settings, "fps", kDefaultFps);
  obs_data_set_default_bool(settings, "fps_custom", true);
  obs_data_set_default_bool(settings, "shutdown", false);
  obs_data_set_default_bool(settings, "restart_when_active", false);
  obs_data_set_default_int(settings, "webpage_control_level", kDefaultControlLevel);
  obs_data_set_default_string(settings, "css", kDefaultCss);
  obs_data_set_default_bool(settings, "reroute_audio", false);
}

obs_properties_t* getProperties(void*) {
  obs_properties_t* props = obs_properties_create();
  // Edits in the properties dialog reach update when they are confirmed, not at each keystroke.
  obs_properties_set_flags(props, OBS_PROPERTIES_DEFER_UPDATE);
  obs_properties_add_bool(props, "is_local_file", "Local file");
  obs_properties_add_path(props, "local_file", "Local file", OBS_PATH_FILE, "*.*", nullptr);
  obs_properties_add_text(props, "url", "URL", OBS_TEXT_DEFAULT);
  obs_properties_add_int(props, "width", "Width", 1, 8192, 1);
  obs_properties_add_int(props, "height", "Height", 1, 8192, 1);
  obs_properties_add_bool(props, "reroute_audio", "Control audio via OBS");
  obs_properties_add_bool(props, "fps_custom", "Use custom frame rate");
  obs_properties_add_int(props, "fps", "FPS", 1, 60, 1);
  obs_property_text_set_monospace(
      obs_properties_add_text(props, "css", "Custom CSS", OBS_TEXT_MULTILINE), true);
  obs_properties_add_bool(props, "shutdown", "Shutdown source when not visible");
  obs_properties_add_bool(props, "restart_when_active",
                          "Refresh browser when scene becomes active");
  obs_property_t* level =
      obs_properties_add_list(props, "webpage_control_level", "Page permissions",
                              OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
  const char* levels[] = {"No access to OBS",
                          "Read access to OBS status information",
                          "Read access to user information",
                          "Basic access to OBS",
                          "Advanced access to OBS",
                          "Full access to OBS"};
  for (long long i = 0; i < static_cast<long long>(std::size(levels)); ++i) {
    // The stored value is the position in the list, so the default level 1 selects the second
    // entry and the order must stay.
    obs_property_list_add_int(level, levels[i], i);
  }
  return props;
}

template <typename T>
bool parseNumber(std::string_view field, T& value, int base = 10) {
  // The whole field must be used up: "12a" and an empty field fail, and so does "-3" for an
  // unsigned value. std::from_chars ignores the locale, so a decimal comma in the system's
  // settings does no harm.
  const char* end = field.data() + field.size();
  std::from_chars_result result;
  if constexpr (std::is_floating_point_v<T>) {
    result = std::from_chars(field.data(), end, value);
  } else {
    result = std::from_chars(field.data(), end, value, base);
  }
  return result.ec == std::errc() && result.ptr == end;
}

template <typename T>
void appendNumber(std::string& out, T value, bool hex = false) {
  // Without a given precision std::to_chars writes the shortest text that reads back as the same
  // value, so a script survives formatting and parsing unchanged.
  char buffer[64];
  std::to_chars_result result;
  if constexpr (std::is_floating_point_v<T>) {
    result = std::to_chars(buffer, buffer + sizeof buffer, value);
  } else {
    result = std::to_chars(buffer, buffer + sizeof buffer, value, hex ? 16 : 10);
  }
  out.append(buffer, result.ptr);
}

}  // namespace

void registerWidgetSource() {
  // Makes a second call harmless and leaves a browser source that is already registered in place.
  if (obs_get_source_output_flags(kWidgetSourceId) != 0)
    return;

  obs_source_info info = {};
  info.id = kWidgetSourceId;
  info.type = OBS_SOURCE_TYPE_INPUT;
  info.output_flags = kWidgetOutputFlags;
  info.icon_type = OBS_ICON_TYPE_BROWSER;
  info.get_name = [](void*) { return "Browser"; };
  info.create = [](obs_data_t* settings, obs_source_t* source) -> void* {
    return new Widget(settings, source);
  };
  // The source owns the Widget made in create; deleting it stops and joins its audio thread.
  info.destroy = [](void* data) { delete static_cast<Widget*>(data); };
  info.get_defaults = getDefaults;
  info.get_properties = getProperties;
  info.update = [](void* data, obs_data_t* settings) {
    static_cast<Widget*>(data)->update(settings);
  };
  info.get_width = [](void* data) { return static_cast<Widget*>(data)->width(); };
  info.get_height = [](void* data) { return static_cast<Widget*>(data)->height(); };
  info.video_tick = [](void* data, float) { static_cast<Widget*>(data)->tick(); };
  info.video_render = [](void* data, gs_effect_t*) { static_cast<Widget*>(data)->render(); };
  obs_register_source(&info);
}

void setScript(obs_source_t* widget, std::vector<Alert> alerts, std::uint64_t startNs) {
  // The source and the script are checked before anything is written, so a throw leaves the widget
  // and its settings as they were.
  Widget* self = Widget::of(widget);
  if (const char* fault = scriptFault(alerts))
    throw std::invalid_argument(fault);
  std::string text = formatScript(alerts);
  obs_data_t* settings = obs_source_get_settings(widget);
  // A start of 0 means now; a start in the past makes alerts that are already over be skipped.
  if (!startNs)
    startNs = os_gettime_ns();
  // Stored in the settings as well, so that a saved collection carries the script, and a later
  // update finds the text unchanged and does not restart it.
  obs_data_set_string(settings, kScriptKey, text.c_str());
  obs_data_set_int(settings, kScriptStartKey, static_cast<long long>(startNs));
  obs_data_release(settings);
  self->start(std::move(alerts), std::move(text), startNs);
}

void showStill(obs_source_t* widget, std::vector<Patch> patches) {
  Widget::of(widget)->showStill(std::move(patches));
}

void endStill(obs_source_t* widget) {
  Widget::of(widget)->showStill(std::nullopt);
}

std::vector<Alert> script(obs_source_t* widget) {
  return Widget::of(widget)->script();
}

std::uint64_t scriptStartNs(obs_source_t* widget) {
  return Widget::of(widget)->scriptStartNs();
}

std::vector<Played> history(obs_source_t* widget) {
  return Widget::of(widget)->history();
}

std::uint64_t lastTickNs(obs_source_t* widget) {
  return Widget::of(widget)->lastTickNs();
}

// One alert per ';'-ended entry: start,length,x,y,width,height,rrggbb,hz,amplitude.
std::string formatScript(const std::vector<Alert>& alerts) {
  // For example, "500,2000,10,20,320,80,ff8000,440,0.5;" is an alert of two seconds that starts
  // after half a second. The colour is not padded: 0x0000ff is written as "ff".
  std::string out;
  for (const Alert& alert : alerts) {
    appendNumber(out, alert.startMs);
    out += ',';
    appendNumber(out, alert.lengthMs);
    for (std::uint32_t value : {alert.x, alert.y, alert.width, alert.height}) {
      out += ',';
      appendNumber(out, value);
    }
    out += ',';
    appendNumber(out, alert.rgb, true);
    out += ',';
    appendNumber(out, alert.toneHz);
    out += ',';
    appendNumber(out, alert.amplitude);
    out += ';';
  }
  return out;
}

std::optional<std::vector<Alert>> parseScript(std::string_view text) {
  // Empty text is a valid script without alerts, while nullopt means that the text is malformed.
  // Only the form is checked here; ranges and order are left to scriptFault.
  std::vector<Alert> alerts;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    // The last entry needs its semicolon too, so a text cut off in the middle is rejected rather
    // than half read.
    if (end == std::string_view::npos)
      return std::nullopt;
    std::string_view entry = text.substr(0, end);
    text.remove_prefix(end + 1);

    std::string_view fields[9];
    for (std::size_t i = 0; i < std::size(fields); ++i) {
      const std::size_t comma = entry.find(',');
      const bool last = i + 1 == std::size(fields);
      // A comma must follow each of the first eight fields and none the ninth, which rejects
      // entries with too few or too many fields.
      if (last != (comma == std::string_view::npos))
        return std::nullopt;
      fields[i] = entry.substr(0, comma);
      entry.remove_prefix(last ? entry.size() : comma + 1);
    }
    Alert alert;
    if (!parseNumber(fields[0], alert.startMs) || !parseNumber(fields[1], alert.lengthMs) ||
        !parseNumber(fields[2], alert.x) || !parseNumber(fields[3], alert.y) ||
        !parseNumber(fields[4], alert.width) || !parseNumber(fields[5], alert.height) ||
        !parseNumber(fields[6], alert.rgb, 16) || !parseNumber(fields[7], alert.toneHz) ||
        !parseNumber(fields[8], alert.amplitude)) {
      return std::nullopt;
    }
    alerts.push_back(alert);
  }
  return alerts;
}

std::optional<std::uint32_t> readStamp(const std::uint8_t* bgra, std::size_t stride,
                                       const Alert& alert) {
  const std::uint32_t cellWidth = alert.width / kStampBits;
  const std::uint32_t bandHeight = alert.height / 4;
  // The middle row of the band. With y 0 and height 80 the band is 20 high and starts at 60, so
  // row 70 is read. Sampling cell centres keeps clear of edges blurred by scaling. The caller must
  // make sure that the rectangle lies inside the picture.
  const std::uint32_t y = alert.y + alert.height - bandHeight + bandHeight / 2;
  std::uint32_t stamp = 0;
  for (std::uint32_t cell = 0; cell < kStampBits; ++cell) {
    const std::uint32_t x = alert.x + cell * cellWidth + cellWidth / 2;
    const std::uint8_t* pixel = bgra + y * stride + static_cast<std::size_t>(x) * 4;
    // A pixel this translucent shows that no solid alert is there, so there is no stamp to read.
    if (pixel[3] < 192)
      return std::nullopt;
    const bool black = pixel[0] < 64 && pixel[1] < 64 && pixel[2] < 64;
    const bool white = pixel[0] >= 192 && pixel[1] >= 192 && pixel[2] >= 192;
    // A grey or coloured cell voids the whole stamp instead of being guessed, as may happen when
    // two pictures are blended.
    if (!black && !white)
      return std::nullopt;
    // Cells come highest bit first, as drawPicture lays them out: white, black, white at the end
    // gives 5.
    stamp = (stamp << 1) | (white ? 1U : 0U);
  }
  return stamp;
}

}  // namespace tvtest
