// A list plan of the refresh model put into a Qt list or combo box. When the model leaves the
// control alone (decideListUpdate), nothing of it is touched: no item, no selection, no scroll
// position. Otherwise only the entries whose text changed are rewritten, entries are added or
// removed at the end, and the model's selection is set; the control's own signals stay quiet
// meanwhile (its item model still reports each change).

#pragma once

#include <string>
#include <vector>

#include "ui/model/refresh_model.h"

class QComboBox;
class QListWidget;

namespace ui::dock {

// `cache` holds the lines last put into the control and is updated; `refillAll` forces the
// model's refill (the first refresh, after a command).
void syncList(QListWidget& list, const ListPlan& plan, std::vector<std::u16string>& cache,
              bool refillAll);
void syncCombo(QComboBox& box, const ListPlan& plan, std::vector<std::u16string>& cache,
               bool refillAll);

}  // namespace ui::dock
