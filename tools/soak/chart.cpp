// The soak's picture: OBS's resident memory, its open file descriptors, the queue's length and
// its cache over the run, one panel each under a strip that marks every alert's start in its
// widget's colour. Reads what tools/soak/soak.py wrote:
//
//   tallyvane_soak_chart samples.csv alerts.csv soak.png
//
// samples.csv: t_s,memory_mb,fds,rows,cache_mib (a header line first);
// alerts.csv:  start_s,widget,length_s (a header line first).

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Table = std::vector<std::vector<double>>;

// The numeric rows of a CSV file with a header line; false when it cannot be read or a field
// is not a number.
bool readCsv(const char* path, std::size_t columns, Table& rows) {
  std::ifstream in(path);
  if (!in)
    return false;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty())
      continue;
    std::vector<double> row;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ',')) {
      try {
        std::size_t used = 0;
        row.push_back(std::stod(field, &used));
        if (used != field.size())
          return false;
      } catch (...) {
        return false;
      }
    }
    if (row.size() != columns)
      return false;
    rows.push_back(std::move(row));
  }
  return true;
}

constexpr int kWidth = 1400, kPanelHeight = 200, kStrip = 40, kLeft = 90, kRight = 30, kTop = 60,
              kGapY = 30;
// The widgets' colours, as soak.py gives them.
constexpr double kWidgetRgb[3][3] = {{0.85, 0.15, 0.1}, {0.15, 0.3, 0.85}, {0.1, 0.6, 0.2}};

struct Panel {
  const char* title;
  std::size_t column;
};

void text(cairo_t* cr, double x, double y, const std::string& s, double size = 13) {
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, s.c_str());
}

// A value axis' upper end: a round number at or above the largest value.
double roundUp(double v) {
  if (v <= 0)
    return 1;
  const double step = std::pow(10.0, std::floor(std::log10(v)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * step >= v)
      return m * step;
  return 10 * step;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s samples.csv alerts.csv out.png\n", argv[0]);
    return 2;
  }
  Table samples, alerts;
  if (!readCsv(argv[1], 5, samples) || samples.empty()) {
    std::fprintf(stderr, "cannot read the samples in %s\n", argv[1]);
    return 1;
  }
  if (!readCsv(argv[2], 3, alerts)) {
    std::fprintf(stderr, "cannot read the alerts in %s\n", argv[2]);
    return 1;
  }
  const Panel panels[] = {{"OBS resident memory, MB", 1},
                          {"OBS open file descriptors", 2},
                          {"queue length, clips", 3},
                          {"queue cache, MiB", 4}};
  const int height = kTop + kStrip + kGapY + 4 * (kPanelHeight + kGapY) + 30;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

  double end = samples.back()[0];
  for (const auto& a : alerts)
    end = std::max(end, a[0] + a[2]);
  const double plotWidth = kWidth - kLeft - kRight;
  auto xOf = [&](double t) { return kLeft + plotWidth * t / std::max(end, 1.0); };

  cairo_set_source_rgb(cr, 0, 0, 0);
  char title[160];
  std::snprintf(title, sizeof title, "Tallyvane soak: %.1f min, %zu alerts", end / 60.0,
                alerts.size());
  text(cr, kLeft, 35, title, 20);

  // The alerts' strip.
  double y = kTop;
  text(cr, 10, y + kStrip / 2.0 + 5, "alerts");
  for (const auto& a : alerts) {
    const int w = std::clamp(static_cast<int>(a[1]), 0, 2);
    cairo_set_source_rgb(cr, kWidgetRgb[w][0], kWidgetRgb[w][1], kWidgetRgb[w][2]);
    const double row = y + 4 + w * (kStrip - 8) / 3.0;
    cairo_rectangle(cr, xOf(a[0]), row, std::max(1.5, xOf(a[0] + a[2]) - xOf(a[0])),
                    (kStrip - 8) / 3.0 - 2);
    cairo_fill(cr);
  }
  y += kStrip + kGapY;

  for (const Panel& p : panels) {
    double top = 0;
    for (const auto& s : samples)
      top = std::max(top, s[p.column]);
    top = roundUp(top * 1.05);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_rectangle(cr, kLeft, y, plotWidth, kPanelHeight);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    text(cr, kLeft, y - 8, p.title);
    char label[32];
    std::snprintf(label, sizeof label, "%g", top);
    text(cr, 10, y + 12, label, 11);
    text(cr, 10, y + kPanelHeight, "0", 11);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 1.5);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const double px = xOf(samples[i][0]);
      const double py = y + kPanelHeight * (1.0 - samples[i][p.column] / top);
      if (i == 0)
        cairo_move_to(cr, px, py);
      else
        cairo_line_to(cr, px, py);
    }
    cairo_stroke(cr);
    y += kPanelHeight + kGapY;
  }
  // Minutes along the bottom.
  cairo_set_source_rgb(cr, 0, 0, 0);
  const int step = end > 1200 ? 5 : 1;
  for (int m = 0; m * 60 <= end; m += step)
    text(cr, xOf(m * 60.0) - 4, y - kGapY + 18, std::to_string(m) + (m == 0 ? " min" : ""), 11);

  cairo_destroy(cr);
  const cairo_status_t written = cairo_surface_write_to_png(surface, argv[3]);
  cairo_surface_destroy(surface);
  if (written != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "cannot write %s: %s\n", argv[3], cairo_status_to_string(written));
    return 1;
  }
  return 0;
}
