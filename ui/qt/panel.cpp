// The panel's widgets and what they show. A refresh reads the selections, asks the refresh
// model for the lists, buttons and texts, and touches a widget only where the answer differs
// from what it shows, so a refresh four times a second neither flickers nor loses the user's
// selection, scroll position or typed text.

#include "ui/qt/panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <utility>

#include "host/commands.h"
#include "host/core/link_form.h"
#include "host/view/status_line.h"
#include "ui/model/ids.h"
#include "ui/model/text.h"
#include "ui/model/texts.h"
#include "ui/qt/list_sync.h"
#include "ui/qt/object_names.h"

namespace ui::dock {
namespace {

QString qtext(const std::u16string& text) {
  return QString::fromStdU16String(text);
}

QString qtext(const char16_t* text) {
  return QString::fromUtf16(text);
}

// The local time of day of a row id (microseconds since 1970 UTC).
ClockTime localClock(std::uint64_t idMicros) {
  // The division turns microseconds into the milliseconds Qt wants: 1,700,000,000,123,456 becomes
  // 1,700,000,000,123. The lost fraction does not matter, since the result stops at whole seconds.
  const QTime time =
      QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(idMicros / 1000)).toLocalTime().time();
  // An invalid QTime answers -1 for its hour, minute and second, which the casts below would turn
  // into huge unsigned values.
  if (!time.isValid())
    return {};
  return {static_cast<unsigned>(time.hour()), static_cast<unsigned>(time.minute()),
          static_cast<unsigned>(time.second())};
}

// Returns the widget with its own type, so build() can create, name and store it in one
// expression. Object names are what findChild() and style sheets go by.
template <typename W>
W* named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QPushButton* button(const char16_t* text, const char* name) {
  return named(new QPushButton(qtext(text)), name);
}

// A tab's page: its heading in bold, its hint, then what `fill` adds.
QWidget* page(Tab tab, QVBoxLayout*& layout) {
  // The widget has no parent yet; addTab() in build() gives it one, and with that an owner.
  // `layout` hands the caller the place where the rest of the page goes, below the hint.
  auto* widget = new QWidget;
  layout = new QVBoxLayout(widget);
  auto* title = new QLabel(qtext(heading(tab)));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* note = new QLabel(qtext(hint(tab)));
  note->setWordWrap(true);
  layout->addWidget(title);
  layout->addWidget(note);
  return widget;
}

// The comparison keeps a refresh that brings the same text from causing a new layout or repaint.
void setLabel(QLabel& label, const QString& text) {
  if (label.text() != text)
    label.setText(text);
}

// An empty text means "keep the caption", for the buttons whose caption is set once in build().
void setButton(QPushButton& button, bool enabled, const QString& text) {
  if (button.isEnabled() != enabled)
    button.setEnabled(enabled);
  if (!text.isEmpty() && button.text() != text)
    button.setText(text);
}

}  // namespace

Panel::Panel(QWidget* parent) : QWidget(parent) {
  // build() must come before wire(): wire() connects the widgets that build() creates. The order
  // also keeps construction silent, because adding the first item to an empty combo box moves its
  // index from -1 to 0, and a connected onGapChosen would take that for the user's choice.
  setObjectName(QString::fromLatin1(name::kPanel));
  build();
  wire();
}

void Panel::build() {
  auto* layout = new QVBoxLayout(this);
  tabs_ = named(new QTabWidget, name::kTabs);

  QVBoxLayout* queue = nullptr;
  QWidget* queuePage = page(Tab::Queue, queue);
  queueList_ = named(new QListWidget, name::kQueueList);
  queue->addWidget(queueList_, 1);
  auto* mode = new QHBoxLayout;
  automatic_ = named(new QCheckBox(qtext(text::kAutomaticBox)), name::kAutomatic);
  gapBox_ = named(new QComboBox, name::kGapBox);
  // The position of an item is its meaning: onGapChosen passes the box's index to gapMsOfIndex(),
  // and showView() sets the index that gapIndex() gives. The order of the items must therefore
  // match those two functions.
  for (const char16_t* item : text::kGapItems)
    gapBox_->addItem(qtext(item));
  auto* gapLabel = new QLabel(qtext(text::kGapLabel));
  gapLabel->setBuddy(gapBox_);
  mode->addWidget(automatic_);
  mode->addStretch(1);
  mode->addWidget(gapLabel);
  mode->addWidget(gapBox_);
  queue->addLayout(mode);
  auto* rowButtons = new QHBoxLayout;
  start_ = button(text::kStart, name::kStart);
  skip_ = button(text::kSkip, name::kSkip);
  next_ = button(text::kPlayNext, name::kNext);
  putBack_ = button(text::kPutBack, name::kPutBack);
  remove_ = button(text::kRemoveButton, name::kRemove);
  for (QPushButton* b : {start_, skip_, next_, putBack_, remove_})
    rowButtons->addWidget(b);
  queue->addLayout(rowButtons);
  // The queue is added first and so has tab index 0, the sources index 1; showView() relies on
  // these numbers when it picks the opening tab.
  tabs_->addTab(queuePage, qtext(text::kQueueTab));

  QVBoxLayout* sources = nullptr;
  QWidget* sourcesPage = page(Tab::Sources, sources);
  sourceList_ = named(new QListWidget, name::kSourceList);
  sources->addWidget(sourceList_, 1);
  auto* sourceButtons = new QHBoxLayout;
  connect_ = button(text::kConnect, name::kConnect);
  return_ = button(text::kReturn, name::kReturn);
  priority_ = button(text::kRaisePriority, name::kPriority);
  for (QPushButton* b : {connect_, return_, priority_})
    sourceButtons->addWidget(b);
  sources->addLayout(sourceButtons);
  auto* form = new QGroupBox(qtext(text::kLinkFormHeading));
  auto* fields = new QFormLayout(form);
  nameField_ = named(new QLineEdit, name::kNameField);
  nameField_->setMaxLength(id::kNameLimit);
  linkField_ = named(new QLineEdit, name::kLinkField);
  linkField_->setMaxLength(static_cast<int>(host::kLinkMaxUnits));  // QString counts UTF-16
  linkField_->setEchoMode(QLineEdit::Password);  // the link carries the widget's token
  sceneBox_ = named(new QComboBox, name::kSceneBox);
  add_ = button(text::kAddButton, name::kAdd);
  fields->addRow(qtext(text::kNameLabel), nameField_);
  fields->addRow(qtext(text::kLinkLabel), linkField_);
  fields->addRow(qtext(text::kSceneLabel), sceneBox_);
  fields->addRow(add_);
  sources->addWidget(form);
  tabs_->addTab(sourcesPage, qtext(text::kSourcesTab));

  layout->addWidget(tabs_, 1);
  check_ = button(text::kCheckButton, name::kCheck);
  auto* checkRow = new QHBoxLayout;
  checkRow->addWidget(check_);
  checkRow->addStretch(1);
  layout->addLayout(checkRow);
  warning_ = named(new QLabel, name::kWarning);
  warning_->setWordWrap(true);
  warning_->setStyleSheet(QStringLiteral("color: #d03030;"));
  // Hidden from the start, as suits an empty message; showView() shows it once the view carries
  // one.
  warning_->hide();
  status_ = named(new QLabel, name::kStatus);
  status_->setWordWrap(true);
  layout->addWidget(warning_);
  layout->addWidget(status_);
  // Sets the buttons for the still empty view_, so that their state is right even before the first
  // refresh.
  updateButtons();
}

// currentRow() is -1 without a selection. An index past the end counts as none too, because the
// list and view_ may differ in length while showView() has synced the one and not yet stored the
// other. With two sources, index 2 gives -1.
int Panel::selectedSource() const {
  const int index = sourceList_->currentRow();
  return index >= 0 && static_cast<std::size_t>(index) < view_.sources.size() ? index : -1;
}

int Panel::selectedRow() const {
  const int index = queueList_->currentRow();
  return index >= 0 && static_cast<std::size_t>(index) < view_.rows.size() ? index : -1;
}

void Panel::refresh() {
  host::View fresh;
  try {
    fresh = host::view();
  } catch (...) {
    return;  // no snapshot this time: the widgets keep what they show
  }
  showView(fresh);
}

void Panel::showView(const host::View& view) {
  // The selections are indexes into the old view_, so they are read together with it before
  // anything changes; afterwards the same index could mean another source or row.
  const Remembered remembered =
      remember(view_, selectedSource(), selectedRow(), sceneBox_->currentText().toStdU16String());
  const ListPlans plans = planLists(view, remembered, localClock);
  syncList(*sourceList_, plans.sources, sourceCache_, refill_);
  syncList(*queueList_, plans.rows, rowCache_, refill_);
  syncCombo(*sceneBox_, plans.scenes, sceneCache_, refill_);
  // Stored only after the lists are synced. From here on, an index in a list and the same index in
  // view_ belong together again, which the buttons and the commands depend on.
  view_ = view;
  // Cleared only once a view has been shown. When host::view() throws in refresh(), a refill that
  // showResult() asked for stays pending for the next refresh.
  refill_ = false;
  // Only the first view shown chooses the tab; later ones leave the user's choice alone.
  if (!opened_) {
    opened_ = true;
    tabs_->setCurrentIndex(openingTab(view_) == Tab::Queue ? 0 : 1);
  }

  if (automatic_->isChecked() != view_.automatic)
    automatic_->setChecked(view_.automatic);  // setChecked does not emit clicked
  if (!gapBox_->view()->isVisible()) {        // the user is choosing: leave the box alone
    const int gap = gapIndex(view_.gapMs);
    // An index for which gapMsOfIndex() has no value becomes -1, which QComboBox shows as no
    // selection.
    const int index = gapMsOfIndex(gap) ? gap : -1;
    if (gapBox_->currentIndex() != index) {
      // currentIndexChanged also fires when code changes the index. Unblocked, it would run
      // onGapChosen(), which writes the gap back to the host and starts another refresh inside
      // this one.
      const QSignalBlocker quiet(gapBox_);
      gapBox_->setCurrentIndex(index);
    }
  }
  const QString message = QString::fromStdString(view_.message);
  setLabel(*warning_, message);
  // isHidden() tells the label's own state. isVisible() would also be false while the whole panel
  // is hidden, and would then differ from a non-empty message at every refresh.
  if (warning_->isHidden() != message.isEmpty())
    warning_->setVisible(!message.isEmpty());
  setLabel(*status_, QString::fromStdString(host::statusLine(view_)));
  updateButtons();
}

// Works from view_ and the two selections alone, so it can run on a mere selection change, without
// gathering a new view. In showView() it must follow the update of both.
void Panel::updateButtons() {
  const Buttons shown = buttons(view_, selectedSource(), selectedRow());
  setButton(*connect_, shown.connect, {});
  setButton(*return_, shown.restore, {});
  setButton(*priority_, shown.priority, qtext(shown.priorityText));
  setButton(*start_, shown.start, qtext(shown.startText));
  setButton(*skip_, shown.skip, {});
  setButton(*remove_, shown.remove, {});
  setButton(*next_, shown.next, {});
  setButton(*putBack_, shown.recover, {});
}

void Panel::wire() {
  // The signal's new index is dropped, because updateButtons() reads both selections itself.
  QObject::connect(queueList_, &QListWidget::currentRowChanged, this,
                   [this](int) { updateButtons(); });
  QObject::connect(sourceList_, &QListWidget::currentRowChanged, this,
                   [this](int) { updateButtons(); });
  QObject::connect(gapBox_, &QComboBox::currentIndexChanged, this,
                   [this](int index) { onGapChosen(index); });
  QObject::connect(automatic_, &QCheckBox::clicked, this, [this](bool on) { onAutomatic(on); });
  const std::pair<QPushButton*, void (Panel::*)()> actions[] = {
      {start_, &Panel::onStart},     {skip_, &Panel::onSkip},         {next_, &Panel::onNext},
      {putBack_, &Panel::onPutBack}, {remove_, &Panel::onRemove},     {connect_, &Panel::onConnect},
      {return_, &Panel::onReturn},   {priority_, &Panel::onPriority}, {add_, &Panel::onAdd},
      {check_, &Panel::onCheck},
  };
  // `action = action` copies the member pointer into the lambda, which outlives the local table.
  // With `this` as the context object, Qt drops the connection when the panel is deleted.
  for (const auto& [b, action] : actions)
    QObject::connect(b, &QPushButton::clicked, this,
                     [this, action = action] { (this->*action)(); });
}

}  // namespace ui::dock
