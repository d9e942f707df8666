/*
 * Chooses the line by early returns, so an earlier case hides the later ones. Rows are tied to
 * sources by UUID, and a row whose source is not in the view falls through to the hint or the
 * summary.
 */
#include "host/view/status_line.h"

#include <cstdint>

#include "host/core/messages.h"

namespace host {

const vane::Row* playingRow(const View& view) {
  if (view.rows.empty() || !view.rows.front().playing)
    return nullptr;
  return &view.rows.front();
}

const vane::Row* nextRow(const View& view) {
  for (const vane::Row& row : view.rows)
    if (row.next)
      return &row;
  return nullptr;
}

std::string statusLine(const View& view) {
  if (!view.message.empty())
    return view.message;

  const vane::Row* playing = playingRow(view);
  // The playing row goes first. In manual mode a next row that is not armed gives no waiting line,
  // since nothing would start it by itself.
  const vane::Row* awaited = playing ? playing : nextRow(view);
  if (awaited && (playing || view.automatic || awaited->armed)) {
    for (const Source& source : view.sources) {
      if (source.uuid == awaited->source && !source.onScene)
        return text::kWaitingForOutput + source.name + text::kWaitingPlacesIn + source.places;
    }
  }

  std::uint64_t connected = 0;
  for (const Source& source : view.sources)
    if (source.connected)
      ++connected;
  if (connected == 0)
    return text::kNoConnected;

  return text::kSummaryConnected + std::to_string(connected) + text::kSummaryRows +
         std::to_string(view.rows.size()) +
         (view.automatic ? text::kSummaryAutomatic : text::kSummaryManual);
}

}  // namespace host
