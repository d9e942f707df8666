// What a user does in OBS Studio's own window, for the tests that cannot ask obs-websocket:
// the vendor "TallyvaneTest" with the request RenameSceneCollection {name}, which renames the
// current scene collection through the menu item Scene Collection > Rename, typing the name
// into OBS's own dialog and confirming it. The answer is {"ok": true} once OBS has renamed it.

#include <obs-frontend-api.h>
#include <obs-module.h>
#include <obs-websocket-api.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>
#include <cassert>  // obs-websocket-api.h asserts without including it
#include <string>

OBS_DECLARE_MODULE()

MODULE_EXPORT const char* obs_module_name(void) {
  return "Tallyvane test frontend";
}

MODULE_EXPORT const char* obs_module_description(void) {
  return "Drives OBS Studio's own window for Tallyvane's tests";
}

namespace {

struct Rename {
  std::string name;
  bool done = false;
};

// On OBS's user-interface thread. The dialog runs a loop of its own; the timer fires inside it.
void renameInWindow(void* param) {
  auto* rename = static_cast<Rename*>(param);
  auto* window = static_cast<QMainWindow*>(obs_frontend_get_main_window());
  QAction* action = window ? window->findChild<QAction*>("actionRenameSceneCollection") : nullptr;
  if (!action)
    return;
  const QString name = QString::fromStdString(rename->name);
  QTimer::singleShot(0, [name] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    QLineEdit* field = dialog ? dialog->findChild<QLineEdit*>() : nullptr;
    if (!field)
      return;
    field->setText(name);
    dialog->accept();
  });
  action->trigger();
  char* current = obs_frontend_get_current_scene_collection();
  rename->done = current && rename->name == current;
  bfree(current);
}

void onRename(obs_data_t* request, obs_data_t* response, void*) {
  Rename rename{obs_data_get_string(request, "name")};
  if (!rename.name.empty())
    obs_queue_task(OBS_TASK_UI, renameInWindow, &rename, true);
  obs_data_set_bool(response, "ok", rename.done);
}

}  // namespace

bool obs_module_load(void) {
  return true;
}

void obs_module_post_load(void) {
  obs_websocket_vendor vendor = obs_websocket_register_vendor("TallyvaneTest");
  if (!vendor ||
      !obs_websocket_vendor_register_request(vendor, "RenameSceneCollection", onRename, nullptr)) {
    blog(LOG_ERROR, "[tallyvane_test_frontend] obs-websocket did not take the vendor");
    return;
  }
  blog(LOG_INFO, "[tallyvane_test_frontend] vendor TallyvaneTest registered");
}
