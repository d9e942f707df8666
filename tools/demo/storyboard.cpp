/*
 * Turns a Storyboard into a PNG by running the same Painter class twice: once on a tiny probe
 * surface to learn the page height, then on the real surface to draw. Painting goes down the page,
 * each part getting its top edge from the sum of the heights above it, so the sums in height() and
 * paint() must agree. Times in seconds reach the page through x(), which keeps bars, envelopes,
 * thumbnails and axis aligned. The drawing methods share one Cairo context whose colour, font,
 * line width and dash persist between calls, so each sets what it needs and clears a dash after
 * use.
 */
#include "tools/demo/storyboard.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tvdemo {
namespace {

// The page: a label column on the left, the plot to its right.
constexpr double kWidth = 1800;
constexpr double kLeft = 210;
constexpr double kRight = 40;
constexpr double kPlotLeft = kLeft;
// 1800 - 210 - 40 leaves 1550 px for the time axis, from 210 to 1760.
constexpr double kPlotWidth = kWidth - kLeft - kRight;

constexpr double kBarHeight = 34;
constexpr double kEnvelopeHeight = 40;
constexpr double kLanePad = 14;
constexpr double kThumbGap = 10;
constexpr double kAxisHeight = 40;
constexpr double kVerdictLine = 24;
constexpr double kVerdictLeft = 54;

// Text is measured in the font Cairo really picks, so wrapping still fits if fontconfig
// substitutes another face.
constexpr const char* kFont = "DejaVu Sans";

struct Rgb {
  double r, g, b;
};

// Splits 0xRRGGBB into Cairo's 0 to 1 range: 0x70707A gives about 0.44, 0.44, 0.48. The top byte
// is ignored.
Rgb rgbOf(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

void colour(cairo_t* cr, std::uint32_t rgb, double alpha = 1.0) {
  const Rgb c = rgbOf(rgb);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// The choice stays on the context, and textWidth() measures with it, so call this before either
// measuring or drawing.
void font(cairo_t* cr, double size, bool bold = false) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// Uses the advance rather than the inked width, so spaces count and texts placed one after another
// keep their distance.
double textWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

enum class Align { Left, Centre, Right };

// Draws `text` with its baseline at `y`.
void text(cairo_t* cr, double x, double y, const std::string& text, Align align = Align::Left) {
  double left = x;
  // With x = 100 and a text 40 px wide, Centre starts at 80 and Right at 60; Left needs no
  // measuring.
  if (align != Align::Left) {
    const double width = textWidth(cr, text);
    left = align == Align::Centre ? x - width / 2 : x - width;
  }
  cairo_move_to(cr, left, y);
  cairo_show_text(cr, text.c_str());
}

// Only adds the outline to the path; the caller fills it. The radius is cut to half the shorter
// side so that opposite corners cannot cross: a bar 3 px wide asking for 4 gets 1.5. The new
// sub-path keeps Cairo from joining the first arc to an earlier point.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min({r, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

std::string waitLabel(double s) {
  char out[32];
  std::snprintf(out, sizeof out, "waited %.2f s", s);
  return out;
}

// The axis labels whole seconds only, so rounding to no decimals loses nothing.
std::string secondsLabel(double s) {
  char out[32];
  std::snprintf(out, sizeof out, "%.0f s", s);
  return out;
}

// Borrows the context and the board, so both must outlive it. height() draws nothing but still
// needs a context, because wrapping the verdicts takes font measurements.
class Painter {
 public:
  Painter(cairo_t* cr, const Storyboard& board) : cr_(cr), board_(board) {
    // At least one second, so that x() never divides by zero on an empty run.
    end_ = std::max(board.endS, 1.0);
  }

  // With an end of 10 s, 4 s lands at 210 + 0.4 * 1550 = 830. Times outside the axis are held at
  // its edges, so 12 s lands at 1760.
  double x(double s) const { return kPlotLeft + std::clamp(s, 0.0, end_) / end_ * kPlotWidth; }

  // The layout takes the first thumbnail's size for all of them, so they should share one size.
  // Without thumbnails the size is zero and the program lane shrinks.
  double thumbWidth() const {
    return board_.thumbnails.empty() ? 0.0 : double(board_.thumbnails.front().width);
  }
  double thumbHeight() const {
    return board_.thumbnails.empty() ? 0.0 : double(board_.thumbnails.front().height);
  }

  // 14 + 34 + 6 + 40 + 14 = 108 px. widgetLane() places its bar and envelope by the same terms, so
  // change them together.
  double widgetLaneHeight() const { return kLanePad + kBarHeight + 6 + kEnvelopeHeight + kLanePad; }
  double programLaneHeight() const {
    return kLanePad + thumbHeight() + 28 + kBarHeight + 6 + kEnvelopeHeight + kLanePad;
  }

  // Must add up the same parts that paint() stacks, or the bottom is cut off. Two widgets, no
  // thumbnails and one verdict line give 140 + 216 + 136 + 40 + 20 + 24 + 30 = 606.
  double height() const {
    std::size_t lines = 0;
    for (const Verdict& verdict : board_.verdicts)
      lines += verdictLines(verdict).size();
    return headerHeight() + double(board_.widgets.size()) * widgetLaneHeight() +
           programLaneHeight() + kAxisHeight + 20 + double(lines) * kVerdictLine + 30;
  }

  // A verdict's text broken at spaces into lines that fit the page (in the verdicts' font).
  std::vector<std::string> verdictLines(const Verdict& verdict) const {
    // Sets the font itself, so that both passes wrap alike whatever was drawn before. It stays set
    // on return, and verdicts() draws the lines with it.
    font(cr_, 15);
    const double room = kWidth - kVerdictLeft - kRight;
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < verdict.text.size()) {
      std::size_t space = verdict.text.find(' ', at);
      if (space == std::string::npos)
        space = verdict.text.size();
      const std::string word = verdict.text.substr(at, space - at);
      const std::string longer = line.empty() ? word : line + " " + word;
      // An empty line is never pushed here, so a word wider than the room gets a line to itself
      // instead of a blank one before it.
      if (!line.empty() && textWidth(cr_, longer) > room) {
        lines.push_back(line);
        line = word;
      } else {
        line = longer;
      }
      // After the last word this steps past the end of the text, which ends the loop.
      at = space + 1;
    }
    // Holds the last words; an empty text yields one empty line, so its mark still gets a row.
    lines.push_back(line);
    return lines;
  }

  static double headerHeight() { return 140; }

  // Later parts cover earlier ones, so the order matters: backgrounds, then the grid, then the
  // bars. The queue lines go before the program lane, so that its thumbnails and bars lie over
  // them.
  void paint() {
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    header();

    double y = headerHeight();
    std::vector<double> widgetBars;  // bar top per widget
    for (std::size_t w = 0; w < board_.widgets.size(); ++w) {
      laneBackground(y, widgetLaneHeight(), w % 2 == 0);
      widgetBars.push_back(y + kLanePad);
      y += widgetLaneHeight();
    }
    const double programTop = y;
    // Carries on the widgets' alternation: after two widgets the program is the third lane and is
    // shaded again.
    laneBackground(programTop, programLaneHeight(), board_.widgets.size() % 2 == 0);
    const double lanesBottom = programTop + programLaneHeight();
    grid(headerHeight(), lanesBottom);

    for (std::size_t w = 0; w < board_.widgets.size(); ++w)
      widgetLane(w, widgetBars[w]);
    // Must match the terms of programLaneHeight(). The 28 px between thumbnails and bars hold the
    // leaders and the waiting times.
    const double programBar = programTop + kLanePad + thumbHeight() + 28;
    waits(widgetBars, programBar);
    programLane(programTop, programBar);
    axis(lanesBottom);
    verdicts(lanesBottom + kAxisHeight + 20);
  }

 private:
  void header() {
    cairo_set_source_rgb(cr_, 0.1, 0.1, 0.12);
    font(cr_, 28, true);
    text(cr_, 30, 48, board_.title);
    font(cr_, 15);
    cairo_set_source_rgb(cr_, 0.35, 0.35, 0.38);
    text(cr_, 30, 76, board_.subtitle);

    // The legend: a swatch per widget, then the program's sound.
    font(cr_, 14);
    // Moves right past each entry: a 26 px swatch, its label 34 px in, then a 36 px gap. Labels
    // are measured in the font they are drawn in, so entries of any length do not collide.
    double lx = 30;
    const double ly = 112;
    for (const StoryWidget& widget : board_.widgets) {
      colour(cr_, widget.rgb);
      roundedRect(cr_, lx, ly - 13, 26, 16, 3);
      cairo_fill(cr_);
      cairo_set_source_rgb(cr_, 0.15, 0.15, 0.18);
      const std::string label = widget.name + " alerts";
      text(cr_, lx + 34, ly, label);
      lx += 34 + textWidth(cr_, label) + 36;
    }
    cairo_set_source_rgba(cr_, 0.45, 0.45, 0.5, 0.45);
    cairo_rectangle(cr_, lx, ly - 13, 26, 16);
    cairo_fill(cr_);
    cairo_set_source_rgb(cr_, 0.15, 0.15, 0.18);
    const std::string sound = "sound level (program: RMS, lines: each widget's tone)";
    text(cr_, lx + 34, ly, sound);
    lx += 34 + textWidth(cr_, sound) + 36;
    cairo_set_source_rgba(cr_, 0.3, 0.3, 0.35, 0.8);
    cairo_set_line_width(cr_, 1.2);
    std::vector<double> dash{5, 4};
    cairo_set_dash(cr_, dash.data(), int(dash.size()), 0);
    cairo_move_to(cr_, lx, ly - 5);
    cairo_line_to(cr_, lx + 26, ly - 5);
    cairo_stroke(cr_);
    // The dash stays on the context, and without this reset every later line would be dashed too.
    cairo_set_dash(cr_, nullptr, 0, 0);
    const std::string queued = "time in the queue";
    text(cr_, lx + 34, ly, queued);
    lx += 34 + textWidth(cr_, queued) + 36;
    if (!board_.lateS.empty()) {
      lateMark(lx + 13, ly - 13, ly + 3);
      // lateMark() leaves red as the source colour, so the text colour is set again.
      cairo_set_source_rgb(cr_, 0.15, 0.15, 0.18);
      text(cr_, lx + 34, ly,
           "frame " + board_.renderer + " rendered late (" + std::to_string(board_.lateS.size()) +
               ")");
    }
  }

  void lateMark(double at, double top, double bottom) {
    cairo_set_source_rgba(cr_, 0.85, 0.1, 0.1, 0.8);
    cairo_set_line_width(cr_, 2);
    cairo_move_to(cr_, at, top);
    cairo_line_to(cr_, at, bottom);
    cairo_stroke(cr_);
  }

  void laneBackground(double y, double h, bool shaded) {
    if (shaded)
      cairo_set_source_rgb(cr_, 0.965, 0.965, 0.975);
    else
      cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_rectangle(cr_, 0, y, kWidth, h);
    cairo_fill(cr_);
    cairo_set_source_rgb(cr_, 0.85, 0.85, 0.88);
    cairo_set_line_width(cr_, 1);
    // A 1 px line centred on a half pixel fills one row: at y = 248 it covers 248 to 249. On a
    // whole number it would smear over two rows at half strength.
    cairo_move_to(cr_, 0, std::floor(y) + 0.5);
    cairo_line_to(cr_, kWidth, std::floor(y) + 0.5);
    cairo_stroke(cr_);
  }

  void grid(double top, double bottom) {
    cairo_set_line_width(cr_, 1);
    // One line a second up to the last whole second: an end of 7.4 s gives lines at 0 to 7.
    for (int s = 0; s <= int(std::floor(end_)); ++s) {
      cairo_set_source_rgba(cr_, 0.5, 0.5, 0.55, 0.18);
      const double gx = std::floor(x(s)) + 0.5;
      cairo_move_to(cr_, gx, top);
      cairo_line_to(cr_, gx, bottom);
      cairo_stroke(cr_);
    }
  }

  // Takes the top of the lane, not of its bar; widgetLane() therefore takes the padding off again.
  void laneLabel(double y, const std::string& name, const std::string& detail) {
    cairo_set_source_rgb(cr_, 0.1, 0.1, 0.12);
    font(cr_, 17, true);
    text(cr_, 30, y + 22, name);
    cairo_set_source_rgb(cr_, 0.4, 0.4, 0.44);
    font(cr_, 12.5);
    text(cr_, 30, y + 42, detail);
  }

  void soundLabel(double y, const std::string& what) {
    cairo_set_source_rgb(cr_, 0.45, 0.45, 0.5);
    font(cr_, 11.5);
    text(cr_, kPlotLeft - 14, y + kEnvelopeHeight / 2 + 4, what, Align::Right);
  }

  // A labelled bar from `from` to `to` seconds.
  void bar(double from, double to, double y, std::uint32_t rgb, const std::string& label) {
    // At least 3 px wide, so that a very short alert, or one with no known end, can still be seen.
    const double x0 = x(from), x1 = std::max(x(to), x0 + 3);
    colour(cr_, rgb);
    roundedRect(cr_, x0, y, x1 - x0, kBarHeight, 4);
    cairo_fill(cr_);
    font(cr_, 14, true);
    // The label is dropped unless it leaves more than 8 px spare; white text running past the bar
    // would be lost on the pale lane.
    if (textWidth(cr_, label) + 8 < x1 - x0) {
      cairo_set_source_rgb(cr_, 1, 1, 1);
      text(cr_, (x0 + x1) / 2, y + kBarHeight / 2 + 5, label, Align::Centre);
    }
  }

  // A filled envelope of `levels` whose baseline is at `bottom`.
  void envelope(const std::vector<Level>& levels, double bottom, std::uint32_t rgb, double alpha,
                bool filled) {
    // The filled form reads the first and last level, which an empty list does not have.
    if (levels.empty())
      return;
    const auto yOf = [&](double v) {
      // With a scale of 0.5, a level of 0.25 stands 20 px high; anything from 0.5 up stops at the
      // full 40 px and stays out of the bars above.
      return bottom - std::clamp(v / board_.soundScale, 0.0, 1.0) * kEnvelopeHeight;
    };
    cairo_new_path(cr_);
    if (filled)
      cairo_move_to(cr_, x(levels.front().atS), bottom);
    // Points are joined as they come, so levels must be in time order. For an unfilled curve the
    // first line_to has no current point, and Cairo treats it as a move.
    for (const Level& level : levels)
      cairo_line_to(cr_, x(level.atS), yOf(level.value));
    if (filled) {
      // Drops back to the baseline under the last point, so that the closing edge runs along it.
      cairo_line_to(cr_, x(levels.back().atS), bottom);
      cairo_close_path(cr_);
      colour(cr_, rgb, alpha);
      cairo_fill(cr_);
    } else {
      colour(cr_, rgb, alpha);
      cairo_set_line_width(cr_, 1.6);
      cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke(cr_);
    }
  }

  void baseline(double y) {
    cairo_set_source_rgba(cr_, 0.4, 0.4, 0.45, 0.5);
    cairo_set_line_width(cr_, 1);
    cairo_move_to(cr_, kPlotLeft, std::floor(y) + 0.5);
    cairo_line_to(cr_, kPlotLeft + kPlotWidth, std::floor(y) + 0.5);
    cairo_stroke(cr_);
  }

  void widgetLane(std::size_t w, double barTop) {
    const StoryWidget& widget = board_.widgets[w];
    laneLabel(barTop - kLanePad, widget.name, widget.detail);
    for (std::size_t a = 0; a < board_.alerts.size(); ++a) {
      const StoryAlert& alert = board_.alerts[a];
      if (alert.widget != w || !alert.playedS)
        continue;
      // The number is the alert's place in the whole list, not within its widget, so the same
      // number marks it in the program lane. An alert with no end is drawn from its start alone,
      // at bar()'s least width.
      bar(*alert.playedS, alert.playedEndS.value_or(*alert.playedS), barTop, alert.rgb,
          "#" + std::to_string(a + 1));
    }
    const double envTop = barTop + kBarHeight + 6;
    soundLabel(envTop, "sound");
    // There may be fewer sound lists than widgets; a lane without one keeps only its baseline.
    if (w < board_.widgetSound.size())
      envelope(board_.widgetSound[w], envTop + kEnvelopeHeight, widget.rgb, 0.35, true);
    baseline(envTop + kEnvelopeHeight);
  }

  // Each alert's time in the queue: a dashed line from where its widget started it to where
  // the program started showing it.
  void waits(const std::vector<double>& widgetBars, double programBar) {
    std::vector<double> dash{5, 4};
    cairo_set_dash(cr_, dash.data(), int(dash.size()), 0);
    cairo_set_line_width(cr_, 1.3);
    for (const StoryAlert& alert : board_.alerts) {
      // A line needs both ends and a lane to start from. Both ends use the same time scale, so an
      // upright line means no wait and a flatter one a longer wait.
      if (!alert.playedS || !alert.shownS || alert.widget >= widgetBars.size())
        continue;
      colour(cr_, alert.rgb, 0.55);
      cairo_move_to(cr_, x(*alert.playedS), widgetBars[alert.widget] + kBarHeight);
      cairo_line_to(cr_, x(*alert.shownS), programBar);
      cairo_stroke(cr_);
    }
    cairo_set_dash(cr_, nullptr, 0, 0);
  }

  void programLane(double top, double barTop) {
    laneLabel(top, "Program", "what the viewer saw and heard");

    // Thumbnails of real program frames, each over its time, pushed apart where they would
    // overlap, with a leader down to the moment it shows.
    const double tw = thumbWidth(), th = thumbHeight();
    const double thumbTop = top + kLanePad;
    std::vector<double> left;
    for (const Thumbnail& thumb : board_.thumbnails)
      left.push_back(x(thumb.atS) - tw / 2);
    // Left to right: keep each inside the left edge and clear of its neighbour. With 200 px
    // thumbnails wanting 300 and 350, the second moves to 510. This relies on the thumbnails being
    // in time order.
    for (std::size_t i = 0; i < left.size(); ++i) {
      left[i] = std::max(left[i], kPlotLeft);
      if (i > 0)
        left[i] = std::max(left[i], left[i - 1] + tw + kThumbGap);
    }
    // Right to left: pull back what the first pass pushed over the right edge. At 200 px wide,
    // 1500 and 1710 become 1350 and 1560. All stay in the plot only if widths and gaps total at
    // most 1550 px, so seven of that size fit and eight do not. The test decrements after
    // comparing, so the unsigned index stops at zero.
    for (std::size_t i = left.size(); i-- > 0;) {
      left[i] = std::min(left[i], kPlotLeft + kPlotWidth - tw);
      if (i + 1 < left.size())
        left[i] = std::min(left[i], left[i + 1] - tw - kThumbGap);
    }
    for (std::size_t i = 0; i < board_.thumbnails.size(); ++i) {
      const Thumbnail& thumb = board_.thumbnails[i];
      cairo_set_source_rgba(cr_, 0.3, 0.3, 0.35, 0.6);
      cairo_set_line_width(cr_, 1);
      cairo_move_to(cr_, left[i] + tw / 2, thumbTop + th);
      cairo_line_to(cr_, x(thumb.atS), barTop);
      cairo_stroke(cr_);
      thumbnail(thumb, left[i], thumbTop);
    }

    for (std::size_t a = 0; a < board_.alerts.size(); ++a) {
      const StoryAlert& alert = board_.alerts[a];
      if (!alert.shownS)
        continue;
      bar(*alert.shownS, alert.shownEndS.value_or(*alert.shownS), barTop, alert.rgb,
          "#" + std::to_string(a + 1));
      // The wait is known only when the widget's start was recorded too; the label then sits just
      // above the bar.
      if (alert.playedS) {
        cairo_set_source_rgb(cr_, 0.3, 0.3, 0.35);
        font(cr_, 11.5);
        text(cr_, x(*alert.shownS) + 2, barTop - 6, waitLabel(*alert.shownS - *alert.playedS));
      }
    }
    const double envTop = barTop + kBarHeight + 6;
    soundLabel(envTop, "sound");
    const double bottom = envTop + kEnvelopeHeight;
    // The grey fill goes down first, so that the tone curves stay visible on top of it.
    envelope(board_.programRms, bottom, 0x70707A, 0.4, true);
    for (std::size_t w = 0; w < board_.programTones.size() && w < board_.widgets.size(); ++w)
      envelope(board_.programTones[w], bottom, board_.widgets[w].rgb, 0.95, false);
    baseline(bottom);
  }

  void thumbnail(const Thumbnail& thumb, double left, double top) {
    const double tw = thumb.width, th = thumb.height;
    // The program is opaque black where nothing is drawn.
    cairo_set_source_rgb(cr_, 0, 0, 0);
    cairo_rectangle(cr_, left, top, tw, th);
    cairo_fill(cr_);
    const int stride =
        cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(thumb.width));
    // Freed on leaving the method; Cairo keeps its own reference while the image is the context's
    // source.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> image(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(thumb.width),
                                   static_cast<int>(thumb.height)),
        cairo_surface_destroy);
    // Cairo requires a flush before its pixels are written directly, and mark_dirty after, or it
    // may draw from stale data.
    cairo_surface_flush(image.get());
    unsigned char* pixels = cairo_image_surface_get_data(image.get());
    // A failed surface has no pixels, and a short buffer would be read past its end; either leaves
    // just the black box and its frame. A 320 by 180 picture needs 230400 bytes. Widening to
    // size_t first keeps the product from wrapping at 32 bits.
    if (pixels && thumb.bgra.size() >= std::size_t{thumb.width} * thumb.height * 4) {
      for (std::uint32_t row = 0; row < thumb.height; ++row) {
        // Copied row by row, because Cairo sets the distance between its rows. ARGB32 is a
        // native-endian word, so on a little-endian machine its bytes are already B, G, R, A.
        std::memcpy(pixels + std::size_t(row) * std::size_t(stride),
                    thumb.bgra.data() + std::size_t{row} * thumb.width * 4,
                    std::size_t{thumb.width} * 4);
      }
      cairo_surface_mark_dirty(image.get());
      cairo_set_source_surface(cr_, image.get(), left, top);
      cairo_paint(cr_);
    }
    cairo_set_source_rgb(cr_, 0.25, 0.25, 0.3);
    cairo_set_line_width(cr_, 1);
    cairo_rectangle(cr_, left + 0.5, top + 0.5, tw - 1, th - 1);
    cairo_stroke(cr_);
  }

  void axis(double top) {
    cairo_set_source_rgb(cr_, 0.3, 0.3, 0.35);
    cairo_set_line_width(cr_, 1);
    cairo_move_to(cr_, kPlotLeft, top + 0.5);
    cairo_line_to(cr_, kPlotLeft + kPlotWidth, top + 0.5);
    cairo_stroke(cr_);
    font(cr_, 13);
    // Counts half seconds as integers, so no rounding error builds up. An end of 2.7 s gives ticks
    // at 0 to 2.5, with long, labelled ones at 0, 1 and 2.
    for (int half = 0; half <= int(std::floor(end_ * 2)); ++half) {
      const double s = half / 2.0;
      const double tx = std::floor(x(s)) + 0.5;
      const bool whole = half % 2 == 0;
      cairo_move_to(cr_, tx, top);
      cairo_line_to(cr_, tx, top + (whole ? 8 : 4));
      cairo_stroke(cr_);
      if (whole)
        text(cr_, tx, top + 24, secondsLabel(s), Align::Centre);
    }
    cairo_set_source_rgb(cr_, 0.45, 0.45, 0.5);
    font(cr_, 12.5);
    text(cr_, kPlotLeft - 14, top + 24, "time from the first alert", Align::Right);
    // Drawn last, rising from the axis into the foot of the program lane; a time outside the axis
    // is marked at its nearer edge.
    for (double late : board_.lateS)
      lateMark(x(late), top - 12, top);
  }

  void verdicts(double top) {
    double y = top;
    for (const Verdict& verdict : board_.verdicts) {
      font(cr_, 15, true);
      if (verdict.passed)
        cairo_set_source_rgb(cr_, 0.1, 0.55, 0.25);
      else
        cairo_set_source_rgb(cr_, 0.8, 0.15, 0.1);
      text(cr_, 30, y + 16, verdict.passed ? "\u2713" : "\u2717");
      cairo_set_source_rgb(cr_, 0.15, 0.15, 0.18);
      // The mark above was drawn in bold; verdictLines() switches the context to the regular font
      // before the first line is drawn. Each verdict has at least one line, so the next starts on
      // a new row.
      for (const std::string& line : verdictLines(verdict)) {
        text(cr_, kVerdictLeft, y + 16, line);
        y += kVerdictLine;
      }
    }
  }

  cairo_t* cr_;
  const Storyboard& board_;
  double end_ = 1;
};

}  // namespace

// The early returns on a failed surface or drawing skip the cache clean-up further down; only a
// run that gets as far as writing the file reaches it.
std::string drawStoryboard(const Storyboard& board, const std::filesystem::path& path) {
  // Measure first: the height follows the lanes and the verdict lines.
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> probe(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> probeContext(cairo_create(probe.get()),
                                                                  cairo_destroy);
  const double height = Painter(probeContext.get(), board).height();

  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth),
                                 static_cast<int>(std::ceil(height))),
      cairo_surface_destroy);
  // Cairo returns an error object rather than null when it cannot make a surface, so the status
  // has to be asked for.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return "cannot make a " + std::to_string(int(kWidth)) + " px wide picture";
  {
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                          cairo_destroy);
    Painter(cr.get(), board).paint();
    // A Cairo context keeps its first error and ignores later drawing, so one check after painting
    // covers all the calls.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
      return std::string("drawing failed: ") + cairo_status_to_string(cairo_status(cr.get()));
  }
  const cairo_status_t written = cairo_surface_write_to_png(surface.get(), path.c_str());
  // Every Cairo object here must be gone before the caches are dropped, as the reset expects none
  // to be in use. The write's status is a plain value and outlives them.
  surface.reset();
  probeContext.reset();
  probe.reset();
  // Cairo and fontconfig keep their font caches for the life of the process; let them go, so
  // that the leak checker sees only what is really lost.
  cairo_debug_reset_static_data();
  // Comes after Cairo's reset, because Cairo's font caches hold fontconfig objects. Both calls
  // affect the whole process, so no other thread may be using either library at this point.
  FcFini();
  if (written != CAIRO_STATUS_SUCCESS)
    return "cannot write " + path.string() + ": " + cairo_status_to_string(written);
  return {};
}

}  // namespace tvdemo
