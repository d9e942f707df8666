#include "module/dock.h"

#include <obs-frontend-api.h>

#include <QApplication>
#include <QDockWidget>
#include <QPointer>

#include "host/view_watch.h"
#include "ui/qt/object_names.h"
#include "ui/qt/panel.h"

namespace entry {
namespace {

// Touched only on OBS's user-interface thread. OBS owns the panel once it holds the dock;
// the pointer clears itself when OBS deletes it.
QPointer<ui::dock::Panel> panel;
bool added = false;
int watchKey = 0;

}  // namespace

void dockAdd(bool show) {
  if (added)
    return;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !obs_frontend_get_main_window())
    return;
  auto* made = new ui::dock::Panel;
  if (!obs_frontend_add_dock_by_id(ui::dock::kDockId, ui::dock::kDockTitle, made)) {
    delete made;
    return;
  }
  added = true;
  panel = made;
  panel->refresh();
  watchKey = host::watchView([](const host::View& view) {
    if (panel)
      panel->showView(view);
  });
  if (show)
    dockShow();
}

void dockShow() {
  if (!panel)
    return;
  if (auto* dock = qobject_cast<QDockWidget*>(panel->parent())) {
    dock->setVisible(true);
    dock->raise();
  }
  panel->refresh();
}

void dockRemove() {
  if (watchKey != 0) {
    host::unwatchView(watchKey);
    watchKey = 0;
  }
  if (!added)
    return;
  added = false;
  panel = nullptr;
  obs_frontend_remove_dock(ui::dock::kDockId);
}

}  // namespace entry
