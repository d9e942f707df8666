#include "ui/qt/list_sync.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>
#include <QString>

namespace ui::dock {
namespace {

QString qtext(const std::u16string& line) {
  return QString::fromStdU16String(line);
}

}  // namespace

void syncList(QListWidget& list, const ListPlan& plan, std::vector<std::u16string>& cache,
              bool refillAll) {
  const ListUpdate update =
      decideListUpdate(plan.lines, cache, refillAll, list.currentRow(), plan.wanted);
  if (!update.refill)
    return;
  const QSignalBlocker quiet(&list);
  const int wanted = static_cast<int>(plan.lines.size());
  while (list.count() > wanted)
    delete list.takeItem(list.count() - 1);
  for (int i = 0; i < wanted; ++i) {
    const QString line = qtext(plan.lines[static_cast<std::size_t>(i)]);
    if (i < list.count()) {
      QListWidgetItem* item = list.item(i);
      if (item->text() != line)
        item->setText(line);
    } else {
      list.addItem(line);
    }
  }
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
  const int wanted = static_cast<int>(plan.lines.size());
  while (box.count() > wanted)
    box.removeItem(box.count() - 1);
  for (int i = 0; i < wanted; ++i) {
    const QString line = qtext(plan.lines[static_cast<std::size_t>(i)]);
    if (i < box.count()) {
      if (box.itemText(i) != line)
        box.setItemText(i, line);
    } else {
      box.addItem(line);
    }
  }
  if (box.currentIndex() != update.select)
    box.setCurrentIndex(update.select);
  cache = plan.lines;
}

}  // namespace ui::dock
