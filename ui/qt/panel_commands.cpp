// What the panel's controls do: each calls one of the host's operations, as the control
// window's commands do, shows in a message box the message some of them return, and refreshes
// the panel. Rows and sources are found by the lists' selections in the shown view, read before
// anything else happens (a question's loop may refresh the panel meanwhile). That loop may also
// see the panel deleted, when OBS removes the dock on exit: the control then returns at once,
// calling nothing more.

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <optional>

#include "host/commands.h"
#include "host/view/status_line.h"
#include "ui/model/pre_air_check.h"
#include "ui/model/text.h"
#include "ui/model/texts.h"
#include "ui/qt/object_names.h"
#include "ui/qt/panel.h"

namespace ui::dock {

// The box is the panel's child on the heap: OBS deletes the dock, and the panel with it, at
// once when it exits, even while the box waits in its own loop; the box then closes with it.
std::optional<QMessageBox::StandardButton> Panel::answer(QMessageBox* box) {
  const QPointer<Panel> alive(this);
  box->setObjectName(QString::fromLatin1(name::kMessageBox));
  box->setAttribute(Qt::WA_DeleteOnClose);  // once exec() returns
  const auto button = static_cast<QMessageBox::StandardButton>(box->exec());
  if (!alive)
    return std::nullopt;
  return button;
}

bool Panel::inform(const std::u16string& caption, const std::u16string& text,
                   QMessageBox::Icon icon) {
  return answer(new QMessageBox(icon, QString::fromStdU16String(caption),
                                QString::fromStdU16String(text), QMessageBox::Ok, this))
      .has_value();
}

// A Yes/No question with No as the default.
Panel::Reply Panel::ask(const char16_t* caption, const char16_t* question) {
  auto* box =
      new QMessageBox(QMessageBox::Question, QString::fromUtf16(caption),
                      QString::fromUtf16(question), QMessageBox::Yes | QMessageBox::No, this);
  box->setDefaultButton(QMessageBox::No);
  const auto button = answer(box);
  if (!button)
    return Reply::Gone;
  return *button == QMessageBox::Yes ? Reply::Yes : Reply::No;
}

// Shows a non-empty message in a "Tallyvane" box, then refills and refreshes.
void Panel::showResult(const std::string& message) {
  if (!message.empty() && !inform(text::kMessageCaption, widen(message), QMessageBox::Information))
    return;
  refill_ = true;
  refresh();
}

// Automatic mode and the gap are saved as they change; a save that throws (no data folder) is
// reported as such, and the panel goes on. False when the panel is gone meanwhile.
template <typename Change>
bool Panel::changeSetting(Change change) {
  try {
    change();
  } catch (...) {
    return inform(text::kMessageCaption, text::kSettingsSaveFailed, QMessageBox::Warning);
  }
  return true;
}

void Panel::onGapChosen(int index) {
  if (const auto ms = gapMsOfIndex(index); ms && !changeSetting([ms] { host::gap(*ms); }))
    return;
  refresh();
}

void Panel::onAutomatic(bool on) {
  if (changeSetting([on] { host::automatic(on); }))
    refresh();
}

void Panel::onStart() {
  host::step();
  refresh();
}

void Panel::onSkip() {
  if (const vane::Row* playing = host::playingRow(view_))
    host::skip(playing->id);
  refresh();
}

void Panel::onNext() {
  if (const int row = selectedRow(); row >= 0)
    host::next(view_.rows[static_cast<std::size_t>(row)].id);
  refresh();
}

void Panel::onPutBack() {
  if (const int row = selectedRow(); row >= 0)
    host::recover(view_.rows[static_cast<std::size_t>(row)].id);
  refresh();
}

void Panel::onRemove() {
  const int row = selectedRow();
  if (row < 0 || view_.rows[static_cast<std::size_t>(row)].playing)
    return;
  const std::uint64_t id = view_.rows[static_cast<std::size_t>(row)].id;
  const Reply reply = ask(text::kMessageCaption, text::kRemoveQuestion);
  if (reply == Reply::Gone)
    return;
  if (reply == Reply::Yes)
    host::removeWaiting(id);
  refresh();
}

void Panel::onConnect() {
  if (const int source = selectedSource(); source >= 0)
    showResult(host::connect(view_.sources[static_cast<std::size_t>(source)].uuid));
}

void Panel::onReturn() {
  const int source = selectedSource();
  if (source < 0)
    return;
  const std::string uuid = view_.sources[static_cast<std::size_t>(source)].uuid;
  if (uuid.empty())
    return;
  if (ask(text::kReturnCaption, text::kReturnQuestion) == Reply::Yes)
    showResult(host::restore(uuid));
}

void Panel::onPriority() {
  if (const int source = selectedSource(); source >= 0) {
    const host::Source& chosen = view_.sources[static_cast<std::size_t>(source)];
    host::setPriority(chosen.uuid, !chosen.priority);
  }
  refresh();
}

void Panel::onAdd() {
  const std::string scene = sceneBox_->currentText().toStdString();
  const std::string link = linkField_->text().toStdString();
  const std::string name = nameField_->text().toStdString();
  const std::string message = host::addUrl(name, link, scene);
  if (message.empty()) {
    linkField_->clear();
    nameField_->clear();
  }
  showResult(message);
}

void Panel::onCheck() {
  host::View now;
  try {
    now = host::view();
  } catch (...) {
    now = view_;
  }
  (void)inform(text::kCheckCaption, preAirCheckText(now), QMessageBox::Information);
}

}  // namespace ui::dock
