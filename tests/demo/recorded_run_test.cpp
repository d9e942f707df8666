// The cast's JSON form, and a run read back from a recording as obs_demo.py leaves it: a
// manifest beside raw frames and samples, here made up frame by frame.

#include "tools/demo/recorded_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/demo/script.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every made-up frame has this size, and the thumbnail test expects a third of each side, rounded
// down: 213 x 120.
constexpr std::uint32_t kWidth = 640, kHeight = 360;
// A double, so that f / kFps gives seconds as a fraction where f is an integer.
constexpr double kFps = 30;
// At 30 frames a second one frame lasts 1600 samples, so tone and picture can begin and end on the
// same boundary.
constexpr std::uint32_t kRate = 48000;

TEST(Cast, SurvivesItsJsonForm) {
  const tvdemo::Cast cast = tvdemo::demoCast(false);
  // Dumping to text and parsing again checks the written form too, not just the json object in
  // memory.
  const tvdemo::Cast back = tvdemo::castFromJson(json::parse(tvdemo::castJson(cast).dump()));
  ASSERT_EQ(back.services.size(), cast.services.size());
  for (std::size_t s = 0; s < cast.services.size(); ++s) {
    EXPECT_EQ(back.services[s].name, cast.services[s].name);
    EXPECT_EQ(back.services[s].legendRgb, cast.services[s].legendRgb);
    EXPECT_EQ(back.services[s].look, cast.services[s].look);
  }
  ASSERT_EQ(back.steps.size(), cast.steps.size());
  for (std::size_t a = 0; a < cast.steps.size(); ++a) {
    EXPECT_EQ(back.steps[a].service, cast.steps[a].service);
    EXPECT_EQ(back.steps[a].startMs, cast.steps[a].startMs);
    EXPECT_EQ(back.steps[a].lengthMs, cast.steps[a].lengthMs);
    EXPECT_EQ(back.steps[a].rgb, cast.steps[a].rgb);
  }
}

TEST(Cast, GivesEachWidgetItsOwnAlertsAsItsScript) {
  const tvdemo::Cast cast = tvdemo::demoCast(false);
  const std::vector<std::string> scripts = tvdemo::widgetScripts(cast);
  ASSERT_EQ(scripts.size(), 2u);
  const auto donate = tvtest::parseScript(scripts[0]);
  const auto tip = tvtest::parseScript(scripts[1]);
  ASSERT_TRUE(donate && tip);
  ASSERT_EQ(donate->size(), 3u);
  ASSERT_EQ(tip->size(), 2u);
  // Steps are numbered across the whole cast but scripts per widget: steps[2] is the first
  // widget's second alert, steps[3] the second widget's.
  EXPECT_EQ((*donate)[1], tvdemo::alertOf(cast, cast.steps[2]));
  EXPECT_EQ((*tip)[1], tvdemo::alertOf(cast, cast.steps[3]));
  // Literal values pin this alert down without going through alertOf.
  EXPECT_EQ((*tip)[1].rgb, 0x3949ABu);
  EXPECT_EQ((*tip)[1].x, 380u);
}

TEST(Cast, RefusesAFaultyFormNamingTheField) {
  const json good = tvdemo::castJson(tvdemo::demoCast(true));
  // Spoils a fresh copy of the good form on each call, so faults don't add up from case to case.
  // An exception of a type other than invalid_argument escapes and fails the test.
  const auto refusal = [&](const std::function<void(json&)>& spoil) -> std::string {
    json cast = good;
    spoil(cast);
    try {
      tvdemo::castFromJson(cast);
    } catch (const std::invalid_argument& error) {
      return error.what();
    }
    return "accepted";
  };
  EXPECT_NE(refusal([](json& c) { c.erase("steps"); }).find("cast.steps is missing"),
            std::string::npos);
  // The cast has two services, so 2 is the first index out of range.
  EXPECT_NE(refusal([](json& c) { c["steps"][1]["service"] = 2; }).find("cast.steps[1].service"),
            std::string::npos);
  EXPECT_NE(refusal([](json& c) { c["steps"][0]["rgb"] = "red"; }).find("cast.steps[0].rgb"),
            std::string::npos);
  // Step 1 of the quick cast starts at 300 ms, so 100 would put step 2 before it.
  EXPECT_NE(refusal([](json& c) { c["steps"][2]["startMs"] = 100; }).find("cast.steps[2].startMs"),
            std::string::npos);
  EXPECT_NE(
      refusal([](json& c) { c["services"][1]["width"] = "wide"; }).find("cast.services[1].width"),
      std::string::npos);
  EXPECT_NE(
      refusal([](json& c) { c["services"][0]["toneHz"] = 0; }).find("cast.services[0].toneHz"),
      std::string::npos);
  // The unspoiled form must pass, or the refusals above could come from something other than the
  // spoiled field.
  EXPECT_EQ(refusal([](json&) {}), "accepted");
}

// Draws `alert` as the widget does, with `stamp` in its bottom quarter, into BGRA `frame`.
void draw(std::vector<std::uint8_t>& frame, const tvtest::Alert& alert, std::uint32_t stamp) {
  // Whole pixels only: columns left over when the width doesn't divide evenly keep the alert's
  // colour. The alert must be at least kStampBits wide, or cell would be 0 and divide below.
  const std::uint32_t cell = alert.width / tvtest::kStampBits;
  const std::uint32_t band = alert.height - alert.height / 4;
  for (std::uint32_t y = 0; y < alert.height; ++y) {
    for (std::uint32_t x = 0; x < alert.width; ++x) {
      std::uint32_t rgb = alert.rgb;
      if (y >= band && x / cell < tvtest::kStampBits) {
        // The highest bit is leftmost. Stamp 5 (binary 101) ends in a white, a black and a white
        // cell, with black cells before them.
        const bool bit = (stamp >> (tvtest::kStampBits - 1 - x / cell)) & 1U;
        rgb = bit ? 0xFFFFFF : 0x000000;
      }
      // Nothing is clipped here, so the alert must lie wholly within the frame.
      std::uint8_t* p = &frame[((alert.y + y) * kWidth + alert.x + x) * 4];
      // Blue goes first: 0x3949AB is stored as AB 49 39 FF.
      p[0] = rgb & 0xFF, p[1] = (rgb >> 8) & 0xFF, p[2] = (rgb >> 16) & 0xFF, p[3] = 0xFF;
    }
  }
}

// A recorded run of the quick cast: alert #1 (Coinlark) from frame 10 for 6 frames, with
// its 440 Hz tone for those frames' time; the scripts started at 0.2 s of the recording.
class RecordedRun : public ::testing::Test {
 protected:
  // Writes the raw picture and sound once and leaves the manifest in memory, so a test can alter
  // it before write() puts it beside them. Both streams close when SetUp returns, so the files are
  // complete before a test reads them.
  void SetUp() override {
    cast_ = tvdemo::demoCast(true);
    const tvtest::Alert first = tvdemo::alertOf(cast_, cast_.steps[0]);
    std::ofstream video(dir_.path() / "program.bgra", std::ios::binary);
    for (std::uint32_t f = 0; f < kFrames; ++f) {
      std::vector<std::uint8_t> frame(std::size_t{kWidth} * kHeight * 4, 0);
      // Sets each pixel's alpha, making the background opaque black.
      for (std::size_t i = 3; i < frame.size(); i += 4)
        frame[i] = 0xFF;
      if (f >= 10 && f < 16)
        draw(frame, first, f - 10);
      video.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
    }
    // 24 frames last 0.8 s: 38400 samples for each of two interleaved channels, 76800 floats.
    std::vector<float> samples(std::size_t{kRate} * kFrames / 30 * 2, 0.0f);
    // Samples 16000 up to 25600, exactly the 0.2 s of frames 10 to 15.
    for (std::size_t n = kRate * 10 / 30; n < kRate * 16 / 30; ++n) {
      const float value = 0.4f * float(std::sin(2 * std::numbers::pi * 440.0 * double(n) / kRate));
      samples[n * 2] = samples[n * 2 + 1] = value;
    }
    std::ofstream audio(dir_.path() / "program.f32", std::ios::binary);
    audio.write(reinterpret_cast<const char*>(samples.data()),
                std::streamsize(samples.size() * sizeof(float)));
    // In nlohmann::json a brace list made up of pairs that start with a string becomes an object,
    // another list an array; so "video" is an object, "queue" an array of names and "lag" an array
    // of objects.
    manifest_ = {
        {"cast", tvdemo::castJson(cast_)},
        {"video",
         {{"path", "program.bgra"}, {"width", kWidth}, {"height", kHeight}, {"fps", kFps}}},
        {"audio", {{"path", "program.f32"}, {"sampleRate", kRate}, {"channels", 2}}},
        {"scriptStartS", 0.2},
        {"queue", {"Coinlark", "TipBox", "somebody-else"}},
        {"lag", {{{"atS", 0.1}, {"lagged", 1}}, {{"atS", 0.6}, {"lagged", 3}}}},
        {"renderedFrames", 40},
        {"laggedFrames", 3},
        {"settled", true},
        {"unsettled", ""},
    };
  }

  fs::path write() {
    const fs::path path = dir_.path() / "manifest.json";
    // The unnamed stream closes at the end of this statement, so the manifest is complete when the
    // path is returned. A later call overwrites it.
    std::ofstream(path) << manifest_.dump();
    return path;
  }

  // The message readRecordedRun refuses the manifest with, or "accepted".
  std::string refusal() {
    try {
      tvdemo::readRecordedRun(write());
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "accepted";
  }

  static constexpr std::uint32_t kFrames = 24;
  tvtest::TempDir dir_;
  tvdemo::Cast cast_;
  json manifest_;
};

TEST_F(RecordedRun, SeesEachFrameAsTheViewerDid) {
  const auto [cast, run] = tvdemo::readRecordedRun(write());
  ASSERT_EQ(cast.steps.size(), 3u);
  const tvdemo::Recording& r = run.recording;
  ASSERT_EQ(r.frames.size(), kFrames);
  for (std::uint32_t f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    // Times count from the start of the scripts, 0.2 s into the recording: frame 0 is at -0.2 s,
    // frame 10 at 0.133 s.
    EXPECT_NEAR(r.frames[f].atS, f / kFps - 0.2, 1e-9);
    const bool shown = f >= 10 && f < 16;
    EXPECT_EQ(r.frames[f].shown, (std::vector<bool>{shown, false, false}));
    if (shown) {
      EXPECT_EQ(r.frames[f].stamps[0], std::optional<std::uint32_t>(f - 10));
    }
  }
  EXPECT_EQ(run.thumbnailWidth, kWidth / 3);
  EXPECT_EQ(run.frames[12].thumbnail.size(), std::size_t{kWidth / 3} * (kHeight / 3) * 4);
}

TEST_F(RecordedRun, HearsTheToneOnlyWhileTheAlertShows) {
  const auto [cast, run] = tvdemo::readRecordedRun(write());
  const tvdemo::Recording& r = run.recording;
  ASSERT_FALSE(r.sound.empty());
  double sounded = 0;
  for (const tvdemo::SoundBlock& block : r.sound) {
    if (&block != &r.sound.back()) {  // the last block holds what is left
      EXPECT_NEAR(block.lengthS, 1024.0 / kRate, 1e-9) << block.atS;
    }
    EXPECT_LT(block.tones[1], tvdemo::kToneOff) << block.atS;
    if (block.tones[0] > tvdemo::kToneOn) {
      sounded += block.lengthS;
      // The block must overlap the showing, 0.133 s to 0.333 s; it may stick out at either end.
      EXPECT_GT(block.atS + block.lengthS, 10 / kFps - 0.2);
      EXPECT_LT(block.atS, 16 / kFps - 0.2);
    }
  }
  // Blocks of 1024 samples don't line up with the tone's ends, so the sum may be off by a block at
  // each end.
  EXPECT_NEAR(sounded, 0.2, 2 * 1024.0 / kRate);
  // The WAV gets every sample of the left channel.
  std::size_t samples = 0;
  for (const tvtest::ProgramAudio& block : run.audio)
    samples += block.left.size();
  EXPECT_EQ(samples, std::size_t{kRate} * kFrames / 30);
}

TEST_F(RecordedRun, TakesThePlanForWhatTheWidgetsPlayedAndTheQueueByName) {
  const auto [cast, run] = tvdemo::readRecordedRun(write());
  const tvdemo::Recording& r = run.recording;
  // Three entries although only alert #1 was drawn: they come from the cast's steps, not from the
  // frames.
  ASSERT_EQ(r.played.size(), 3u);
  EXPECT_NEAR(r.played[1].firstS, 0.3, 1e-9);  // TipBox's alert at 300 ms for 700 ms
  // 700 ms at 30 frames a second is 21 frames, so the last begins 20 frame times after the first.
  EXPECT_EQ(r.played[1].frames, 21u);
  EXPECT_NEAR(r.played[1].lastS, 0.3 + 20 / kFps, 1e-6);
  EXPECT_EQ(run.plays[2].alert, 1u);  // Coinlark's second
  EXPECT_EQ(run.plays[2].audioFrames, 700u * kRate / 1000);
  EXPECT_EQ(r.queue, (std::vector<std::size_t>{0, 1, 2}));  // 2: no widget of the cast
  ASSERT_EQ(r.lag.size(), 2u);
  // The lag counts are running totals: 1 by 0.2 s and 3 by 1.0 s, so 2 in between.
  EXPECT_EQ(tvdemo::laggedBetween(r, 0.2, 1.0), 2u);
  EXPECT_EQ(run.laggedFrames, 3u);
  EXPECT_TRUE(run.settled);
}

// Each fault is undone before the next is set, so each message answers to a single fault.
TEST_F(RecordedRun, RefusesFilesThatAreNotWhatTheManifestSays) {
  manifest_["video"]["width"] = kWidth - 2;  // 24 frames of 640 are not whole frames of 638
  EXPECT_NE(refusal().find("not a whole number of 638x360 BGRA frames"), std::string::npos);
  manifest_["video"]["width"] = kWidth;
  // 76800 floats divided by 7 leave 3 over.
  manifest_["audio"]["channels"] = 7;
  EXPECT_NE(refusal().find("not a whole number of 7-channel float samples"), std::string::npos);
  manifest_["audio"]["channels"] = 2;
  manifest_["audio"]["path"] = "missing.f32";
  EXPECT_NE(refusal().find("missing.f32"), std::string::npos);
  manifest_["audio"]["path"] = "program.f32";
  EXPECT_EQ(refusal(), "accepted");
}

TEST_F(RecordedRun, RefusesAFaultyManifestNamingTheField) {
  manifest_.erase("scriptStartS");
  EXPECT_NE(refusal().find("no field scriptStartS"), std::string::npos);
  manifest_["scriptStartS"] = 0.2;
  manifest_["queue"] = {1, 2};
  EXPECT_NE(refusal().find("field queue"), std::string::npos);
  manifest_["queue"] = json::array();
  // The counts still rise; only the times run backwards.
  manifest_["lag"] = {{{"atS", 0.6}, {"lagged", 1}}, {{"atS", 0.1}, {"lagged", 3}}};
  EXPECT_NE(refusal().find("not in time order"), std::string::npos);
  manifest_["lag"] = json::array();
  // castFromJson reports this as invalid_argument, which refusal() doesn't catch; readRecordedRun
  // has to pass it on as a runtime_error with the field's name kept.
  manifest_["cast"]["steps"][0].erase("lengthMs");
  EXPECT_NE(refusal().find("cast.steps[0].lengthMs is missing"), std::string::npos);
  const fs::path path = dir_.path() / "manifest.json";
  // Written directly, because write() can only produce well-formed JSON.
  std::ofstream(path) << "{ not json";
  try {
    tvdemo::readRecordedRun(path);
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("not JSON"), std::string::npos);
  }
}

}  // namespace
