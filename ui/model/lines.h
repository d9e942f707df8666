// The lines of the window's two lists and its status line, built from a host::View.

#pragma once

#include <cstdint>
#include <string>

#include "host/view/view.h"

namespace ui {

// A wall-clock time of day in the local time zone (all zero when the conversion failed).
struct ClockTime {
  unsigned hour = 0, minute = 0, second = 0;
};

// badge + name + "   ·   " + places + priority mark.
std::u16string sourceLine(const host::Source& source);

// time + "   " + status + "   ·   " + source name + recording mark + "   ·   " + seconds + " с".
// `sourceName` is the name of the view's source whose uuid is the row's source, or null when
// no listed source has it ("Источник вне сцены").
std::u16string queueLine(const vane::Row& row, const std::u16string* sourceName, ClockTime time);

// The row's length in whole seconds, rounded up.
std::int64_t lengthSeconds(const vane::Row& row);

}  // namespace ui
