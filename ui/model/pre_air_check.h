// The text of the pre-air check ("Проверка"): cache and free space, the view's message, each
// connected or duplicated source's state (at most 10 of them), and the closing reminder.

#pragma once

#include <string>

#include "host/view/view.h"

namespace ui {

std::u16string preAirCheckText(const host::View& view);

}  // namespace ui
