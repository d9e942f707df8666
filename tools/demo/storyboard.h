// The storyboard picture of a demo run, drawn with Cairo: a lane per widget (when it played
// each alert, and its sound), a lane for the program (what the viewer saw, with thumbnails of
// real program frames, and what they heard), a time axis and the run's verdict.

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tvdemo {

struct StoryWidget {
  std::string name;
  std::string detail;  // a second line under the name, e.g. the tone
  std::uint32_t rgb = 0;
};

struct StoryAlert {
  std::size_t widget = 0;
  std::uint32_t rgb = 0;
  std::optional<double> playedS, playedEndS;  // on the widget
  std::optional<double> shownS, shownEndS;    // on the program
};

// A point of a sound envelope: a level from 0 (silence) up.
struct Level {
  double atS = 0;
  double value = 0;
};

struct Thumbnail {
  double atS = 0;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bgra;  // premultiplied, rows of width * 4 bytes
};

struct Verdict {
  bool passed = false;
  std::string text;
};

struct Storyboard {
  std::string title;
  std::string subtitle;
  double endS = 0;  // the axis runs from 0 to here
  std::vector<StoryWidget> widgets;
  std::vector<StoryAlert> alerts;                // numbered from 1 in this order
  std::vector<std::vector<Level>> widgetSound;   // per widget: the sound it played
  std::vector<Level> programRms;                 // the program's sound
  std::vector<std::vector<Level>> programTones;  // per widget: its tone in the program's sound
  double soundScale = 0.5;                       // the level drawn at full envelope height
  std::vector<Thumbnail> thumbnails;
  std::vector<double> lateS;        // when a frame was rendered late, one entry a frame
  std::string renderer = "libobs";  // who rendered them, for the legend
  std::vector<Verdict> verdicts;
};

// Draws `board` into a PNG file at `path`; returns what went wrong, or an empty string.
std::string drawStoryboard(const Storyboard& board, const std::filesystem::path& path);

}  // namespace tvdemo
