#include "ui/qt/list_sync.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>
#include <QString>

namespace ui::dock {
namespace {

QString qtext(const std::u16string& line) {
  return QString::fromStdU16String(line);
}

// Makes the rows of a control's item model read `lines`: rows past them removed from the end
// one by one, rows whose text differs rewritten, and missing rows appended by `append` (the
// control's own add, which inserts a row with its text already set). An unchanged row sends no
// signal.
template <typename Append>
void syncRows(QAbstractItemModel& model, const std::vector<std::u16string>& lines, Append append) {
  const int wanted = static_cast<int>(lines.size());
  while (model.rowCount() > wanted)
    model.removeRow(model.rowCount() - 1);
  for (int i = 0; i < wanted; ++i) {
    const QString line = qtext(lines[static_cast<std::size_t>(i)]);
    if (i < model.rowCount()) {
      const QModelIndex row = model.index(i, 0);
      if (model.data(row).toString() != line)
        model.setData(row, line);
    } else {
      append(line);
    }
  }
}

}  // namespace

void syncList(QListWidget& list, const ListPlan& plan, std::vector<std::u16string>& cache,
              bool refillAll) {
  const ListUpdate update =
      decideListUpdate(plan.lines, cache, refillAll, list.currentRow(), plan.wanted);
  if (!update.refill)
    return;
  const QSignalBlocker quiet(&list);
  syncRows(*list.model(), plan.lines, [&list](const QString& line) { list.addItem(line); });
  if (list.currentRow() != update.select)
    list.setCurrentRow(update.select);
  cache = plan.lines;
}

void syncCombo(QComboBox& box, const ListPlan& plan, std::vector<std::u16string>& cache,
               bool refillAll) {
  const ListUpdate update =
      decideListUpdate(plan.lines, cache, refillAll, box.currentIndex(), plan.wanted);
  if (!update.refill)
    return;
  const QSignalBlocker quiet(&box);
  syncRows(*box.model(), plan.lines, [&box](const QString& line) { box.addItem(line); });
  if (box.currentIndex() != update.select)
    box.setCurrentIndex(update.select);
  cache = plan.lines;
}

}  // namespace ui::dock
