// The dock's panel: the control window's two tabs as Qt widgets (the queue with its automatic
// box, gap choice and five buttons; the sources with connect, return and priority and the link
// form), the pre-air check's button, the warning line and the status line. What it shows and
// which buttons are enabled come from ui/model, as in the window; what its controls do calls
// the host's operations (host/commands.h), as the window does. Runs on OBS's user-interface
// thread and knows nothing of OBS itself: the module puts it into OBS's dock and feeds it.

#pragma once

#include <QMessageBox>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "host/view/view.h"
#include "ui/model/refresh_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace ui::dock {

class Panel : public QWidget {
 public:
  explicit Panel(QWidget* parent = nullptr);

  // Gathers a fresh view and shows it; a view that cannot be gathered leaves the panel as it is.
  void refresh();
  // Shows `view`: each list is touched only where what it shows changes, the link form's
  // fields never.
  void showView(const host::View& view);
  const host::View& shown() const { return view_; }

 private:
  void build();
  void wire();
  void updateButtons();
  // The lists' selections as indexes into the shown view; -1 for none.
  int selectedSource() const;
  int selectedRow() const;

  // What the controls do (panel_commands.cpp). A box's answer, or none when the panel was
  // deleted while the box was open (the caller then returns at once); the box is deleted either
  // way.
  enum class Reply { Yes, No, Gone };
  std::optional<QMessageBox::StandardButton> answer(QMessageBox* box);
  [[nodiscard]] bool inform(const std::u16string& caption, const std::u16string& text,
                            QMessageBox::Icon icon);  // false when gone
  Reply ask(const char16_t* caption, const char16_t* question);
  void showResult(const std::string& message);
  template <typename Change>
  [[nodiscard]] bool changeSetting(Change change);  // false when gone
  void onGapChosen(int index);
  void onAutomatic(bool on);
  void onStart();
  void onSkip();
  void onNext();
  void onPutBack();
  void onRemove();
  void onConnect();
  void onReturn();
  void onPriority();
  void onAdd();
  void onCheck();

  host::View view_;  // the last view shown
  bool refill_ = true;
  bool opened_ = false;  // the opening tab has been chosen
  std::vector<std::u16string> sourceCache_, rowCache_, sceneCache_;

  QTabWidget* tabs_ = nullptr;
  QListWidget* queueList_ = nullptr;
  QCheckBox* automatic_ = nullptr;
  QComboBox* gapBox_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* skip_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* putBack_ = nullptr;
  QPushButton* remove_ = nullptr;
  QListWidget* sourceList_ = nullptr;
  QPushButton* connect_ = nullptr;
  QPushButton* return_ = nullptr;
  QPushButton* priority_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  QLineEdit* linkField_ = nullptr;
  QComboBox* sceneBox_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* check_ = nullptr;
  QLabel* warning_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace ui::dock
