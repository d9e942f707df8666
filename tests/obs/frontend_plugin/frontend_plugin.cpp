// What a user does in OBS Studio's own window, for the tests that cannot ask obs-websocket:
// the vendor "TallyvaneTest" with these requests, each run on OBS's user-interface thread:
//
//   RenameSceneCollection {name}: renames the current scene collection through the menu item
//     Scene Collection > Rename, typing the name into OBS's own dialog and confirming it. The
//     answer is {"ok": true} once OBS has renamed it.
//   Dock {id, place, width, height}: the dock with object name `id` in OBS's main window:
//     {found, title, visible}. With `place` "right" it is then docked to the right of the
//     preview and shown, and the main window, placed at the screen's top left, takes
//     width x height (for a screenshot).
//   DockWidget {dock, objectName, action, text, index}: the widget with `objectName` under that
//     dock, read and then worked as a user would: action "click" (a button or check box),
//     "type" (replaces a line edit's text), "select" (a list's row, a combo box's item or a tab
//     by index) or "read". The answer describes the widget as it was before the action
//     {found, enabled, className, text, checked, current, items: [{text}]} and `acted`; the
//     action itself runs right after the answer, queued on the same thread, so that a message
//     box it opens does not hold the request.
//   MessageBox {button}: the message box in front {found, title, text}; a `button` of "ok",
//     "yes" or "no" then clicks that button.

#include <obs-frontend-api.h>
#include <obs-module.h>
#include <obs-websocket-api.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <cassert>  // obs-websocket-api.h asserts without including it
#include <functional>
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

// Runs `work` on OBS's user-interface thread and waits for it.
void onUiThread(std::function<void()> work) {
  obs_queue_task(
      OBS_TASK_UI, [](void* param) { (*static_cast<std::function<void()>*>(param))(); }, &work,
      true);
}

QDockWidget* dockById(const char* id) {
  auto* window = static_cast<QMainWindow*>(obs_frontend_get_main_window());
  return window ? window->findChild<QDockWidget*>(QString::fromUtf8(id)) : nullptr;
}

void onDock(obs_data_t* request, obs_data_t* response, void*) {
  const std::string id = obs_data_get_string(request, "id");
  const std::string place = obs_data_get_string(request, "place");
  const int width = static_cast<int>(obs_data_get_int(request, "width"));
  const int height = static_cast<int>(obs_data_get_int(request, "height"));
  onUiThread([&] {
    QDockWidget* dock = dockById(id.c_str());
    obs_data_set_bool(response, "found", dock != nullptr);
    if (!dock)
      return;
    obs_data_set_string(response, "title", dock->windowTitle().toUtf8().constData());
    obs_data_set_bool(response, "visible", dock->isVisible());
    auto* window = static_cast<QMainWindow*>(obs_frontend_get_main_window());
    if (place == "right" && window) {
      if (width > 0 && height > 0)
        window->setGeometry(0, 0, width, height);
      dock->setFloating(false);
      window->addDockWidget(Qt::RightDockWidgetArea, dock);
      dock->show();
      if (width > 0)
        window->resizeDocks({dock}, {width / 3}, Qt::Horizontal);
    }
  });
}

void setText(obs_data_t* data, const char* field, const QString& text) {
  obs_data_set_string(data, field, text.toUtf8().constData());
}

// Describes `widget` into `response`: its text, check state, current entry and items.
void describe(QWidget* widget, obs_data_t* response) {
  obs_data_set_bool(response, "enabled", widget->isEnabled());
  setText(response, "className", QString::fromLatin1(widget->metaObject()->className()));
  QStringList items;
  int current = -1;
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    setText(response, "text", label->text());
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    setText(response, "text", button->text());
    obs_data_set_bool(response, "checked", button->isChecked());
  } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
    setText(response, "text", field->text());
  } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
    setText(response, "text", box->currentText());
    for (int i = 0; i < box->count(); ++i)
      items << box->itemText(i);
    current = box->currentIndex();
  } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
    for (int i = 0; i < list->count(); ++i)
      items << list->item(i)->text();
    current = list->currentRow();
  }
  obs_data_set_int(response, "current", current);
  // Arrays of plain values do not survive obs-websocket's conversion; arrays of objects do.
  obs_data_array_t* array = obs_data_array_create();
  for (const QString& item : items) {
    obs_data_t* entry = obs_data_create();
    setText(entry, "text", item);
    obs_data_array_push_back(array, entry);
    obs_data_release(entry);
  }
  obs_data_set_array(response, "items", array);
  obs_data_array_release(array);
}

// The action on `widget`, or an empty function when the widget does not take it.
std::function<void()> actionOn(QWidget* widget, const std::string& action, const QString& text,
                               int index) {
  if (action == "click") {
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
      return [button] { button->click(); };
  } else if (action == "type") {
    if (auto* field = qobject_cast<QLineEdit*>(widget))
      return [field, text] {
        field->setFocus();
        field->selectAll();
        field->insert(text);
      };
  } else if (action == "select") {
    if (auto* list = qobject_cast<QListWidget*>(widget))
      return [list, index] { list->setCurrentRow(index); };
    if (auto* box = qobject_cast<QComboBox*>(widget))
      return [box, index] { box->setCurrentIndex(index); };
    if (auto* tabs = qobject_cast<QTabWidget*>(widget))
      return [tabs, index] { tabs->setCurrentIndex(index); };
  }
  return {};
}

void onDockWidget(obs_data_t* request, obs_data_t* response, void*) {
  const std::string dockId = obs_data_get_string(request, "dock");
  const std::string name = obs_data_get_string(request, "objectName");
  const std::string action = obs_data_get_string(request, "action");
  const QString text = QString::fromUtf8(obs_data_get_string(request, "text"));
  const int index = static_cast<int>(obs_data_get_int(request, "index"));
  onUiThread([&] {
    QDockWidget* dock = dockById(dockId.c_str());
    QWidget* widget = dock ? dock->findChild<QWidget*>(QString::fromUtf8(name)) : nullptr;
    obs_data_set_bool(response, "found", widget != nullptr);
    if (!widget)
      return;
    describe(widget, response);
    std::function<void()> act = actionOn(widget, action, text, index);
    obs_data_set_bool(response, "acted", static_cast<bool>(act));
    if (act)
      QMetaObject::invokeMethod(widget, std::move(act), Qt::QueuedConnection);
  });
}

void onMessageBox(obs_data_t* request, obs_data_t* response, void*) {
  const std::string button = obs_data_get_string(request, "button");
  onUiThread([&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    obs_data_set_bool(response, "found", box != nullptr);
    if (!box)
      return;
    setText(response, "title", box->windowTitle());
    setText(response, "text", box->text());
    const QMessageBox::StandardButton which = button == "ok"    ? QMessageBox::Ok
                                              : button == "yes" ? QMessageBox::Yes
                                              : button == "no"  ? QMessageBox::No
                                                                : QMessageBox::NoButton;
    if (QAbstractButton* target = which != QMessageBox::NoButton ? box->button(which) : nullptr)
      target->click();
  });
}

}  // namespace

bool obs_module_load(void) {
  return true;
}

void obs_module_post_load(void) {
  obs_websocket_vendor vendor = obs_websocket_register_vendor("TallyvaneTest");
  if (!vendor ||
      !obs_websocket_vendor_register_request(vendor, "RenameSceneCollection", onRename, nullptr) ||
      !obs_websocket_vendor_register_request(vendor, "Dock", onDock, nullptr) ||
      !obs_websocket_vendor_register_request(vendor, "DockWidget", onDockWidget, nullptr) ||
      !obs_websocket_vendor_register_request(vendor, "MessageBox", onMessageBox, nullptr)) {
    blog(LOG_ERROR, "[tallyvane_test_frontend] obs-websocket did not take the vendor");
    return;
  }
  blog(LOG_INFO, "[tallyvane_test_frontend] vendor TallyvaneTest registered");
}
