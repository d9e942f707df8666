// The dock's panel on Qt's offscreen platform, over the recording double of the host's
// operations: a refresh touches a list only where what it shows changes and never the link
// form's fields, buttons follow the refresh model, and each control calls its operation, with
// questions and refusals in message boxes.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "host/core/link_form.h"
#include "tests/ui/host_double.h"
#include "ui/model/pre_air_check.h"
#include "ui/model/texts.h"
#include "ui/qt/object_names.h"
#include "ui/qt/panel.h"

namespace {

using uitest::hostDouble;
namespace name = ui::dock::name;
using Calls = std::vector<std::string>;
using namespace Qt::Literals::StringLiterals;

// A test changes the view held by the shared hostDouble() or hands one to showView(), looks
// widgets up by object name, drives them as a user would, and compares their texts and the
// operations the double recorded. The double outlives a single test, so SetUp() resets it and
// loads queueView(), on whose ids, order and flags the expected texts depend. A message box blocks
// the click that opened it, so replies come from a timer running inside the box's own event loop:
// answering() clicks a button, while the last test's timer deletes the dock instead.
constexpr std::uint64_t kHour = 3'600'000'000;  // a row id's hour, in microseconds
constexpr std::uint64_t kMinute = 60'000'000;

// The rows cover three states: one playing, one marked next, and one whose source "u-gone" is
// missing from the sources. An id doubles as the row's time of day in microseconds, so 1 h + 2 min
// + 3 s = 3,723,000,000 is shown as 01:02:03, given that the tests' main sets the time zone to
// UTC. Tests refer to these rows and sources by index, so a new entry belongs at the end, and even
// there it changes the expected lists and counts.
host::View queueView() {
  host::View view;
  view.sources = {
      {.uuid = "u-bell",
       .name = "Bellfund alerts",
       .places = "Live",
       .connected = true,
       .onScene = true},
      {.uuid = "u-coin", .name = "Coinjar", .places = "Live, Break"},
  };
  view.scenes = {"Live", "Break"};
  view.rows = {
      {.id = 1 * kHour + 2 * kMinute + 3'000'000,
       .source = "u-bell",
       .playing = true,
       .length = 2'500'000},
      {.id = 1 * kHour + 5 * kMinute, .source = "u-bell", .next = true, .length = 4'000'000},
      {.id = 2 * kHour, .source = "u-gone", .length = 1'000'000},
  };
  view.gapMs = 2000;
  view.automatic = true;
  return view;
}

// Counts every change an item model reports, while it lives.
struct ModelChanges {
  int inserted = 0, removed = 0, changed = 0, reset = 0;
  QObject connections;  // its end disconnects the counters

  // The counters count signals, not rows: one rowsInserted covering five rows adds 1. The lambdas
  // hold `this`, so the object has to stay where it was built; its QObject member already rules
  // out copying and moving.
  explicit ModelChanges(QAbstractItemModel* model) {
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &connections,
                     [this] { ++inserted; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &connections, [this] { ++removed; });
    QObject::connect(model, &QAbstractItemModel::dataChanged, &connections, [this] { ++changed; });
    QObject::connect(model, &QAbstractItemModel::modelReset, &connections, [this] { ++reset; });
  }
  int total() const { return inserted + removed + changed + reset; }
};

QStringList lines(const QListWidget& list) {
  QStringList out;
  for (int i = 0; i < list.count(); ++i)
    out << list.item(i)->text();
  return out;
}

class DockTest : public testing::Test {
 protected:
  // googletest builds the fixture, and the panel in it, before calling this, so the panel's
  // constructor runs before the view below is set. Tests therefore call refresh() to bring the
  // view into the widgets.
  void SetUp() override {
    hostDouble().reset();
    hostDouble().view = queueView();
  }

  template <typename W>
  W* find(const char* objectName) {
    W* widget = panel.findChild<W*>(QString::fromLatin1(objectName));
    // ASSERT_NE cannot be used here because it returns void from the enclosing function. A wrong
    // name is reported by this line before the caller uses the null pointer.
    EXPECT_NE(widget, nullptr) << objectName;
    return widget;
  }

  // Runs `action`, answering each message box it opens with the next of `replies`; records
  // each box's title and text. Returns how many boxes were answered.
  struct Box {
    QString title, text;
  };
  // The action does not return while a box it opened is waiting, so the timer looks for the active
  // modal box from within that box's loop and clicks the wanted button. Give at least as many
  // replies as boxes can open: a box beyond the last reply gets no click, and the action would
  // wait forever. If no box opens, no event loop runs, the timer does not fire and the result is
  // 0.
  int answering(const std::function<void()>& action,
                std::vector<QMessageBox::StandardButton> replies,
                std::vector<Box>* boxes = nullptr) {
    std::size_t answered = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || answered >= replies.size())
        return;
      EXPECT_EQ(box->objectName(), QString::fromLatin1(name::kMessageBox));
      if (boxes)
        boxes->push_back({box->windowTitle(), box->text()});
      // The index moves on before the click, so the next box takes the next reply. A box without
      // the requested button fails the test here, and that reply counts as used.
      QAbstractButton* reply = box->button(replies[answered++]);
      ASSERT_NE(reply, nullptr);
      reply->click();
    });
    poll.start(5);
    action();
    return static_cast<int>(answered);
  }

  ui::dock::Panel panel;
};

TEST_F(DockTest, TheFirstRefreshFillsTheListsAndTheLines) {
  panel.refresh();
  auto* queue = find<QListWidget>(name::kQueueList);
  // The first length, 2,500,000 microseconds, is shown as 3 s. The last row's source has no entry
  // among the sources, so a fixed text stands where the name would be.
  EXPECT_EQ(lines(*queue),
            QStringList({u"01:02:03   Показ   ·   Bellfund alerts   ·   3 с"_s,
                         u"01:05:00   Следующий   ·   Bellfund alerts   ·   4 с"_s,
                         u"02:00:00   Ожидает   ·   Источник вне сцены   ·   1 с"_s}));
  EXPECT_EQ(lines(*find<QListWidget>(name::kSourceList)),
            QStringList({u"На сцене   Bellfund alerts   ·   Live"_s,
                         u"В OBS   Coinjar   ·   Live, Break"_s}));
  auto* scenes = find<QComboBox>(name::kSceneBox);
  ASSERT_EQ(scenes->count(), 2);
  EXPECT_EQ(scenes->itemText(1), u"Break"_s);
  EXPECT_EQ(queue->currentRow(), 0);
  // The box works by position: index 2 stands for the view's 2000 ms, just as choosing index 3 in
  // a later test sends 3000.
  EXPECT_EQ(find<QComboBox>(name::kGapBox)->currentIndex(), 2);  // 2 s
  EXPECT_TRUE(find<QCheckBox>(name::kAutomatic)->isChecked());
  // A connected source: the dock opens on the queue.
  EXPECT_EQ(find<QTabWidget>(name::kTabs)->currentIndex(), 0);
  EXPECT_EQ(find<QLabel>(name::kStatus)->text(),
            u"Подключено источников — 1    ·    В очереди — 3    ·    Автоматически"_s);
  EXPECT_TRUE(find<QLabel>(name::kWarning)->isHidden());
}

TEST_F(DockTest, RefreshesOfAnUnchangedViewSendNoChangeToAnyList) {
  // Forty more rows, one minute apart from 03:00 on, make 43 in all, enough to overflow the list
  // at the size set below, so that there is a scroll position to lose.
  for (int i = 0; i < 40; ++i)
    hostDouble().view.rows.push_back({.id = 3 * kHour + static_cast<std::uint64_t>(i) * kMinute,
                                      .source = "u-coin",
                                      .length = 1'000'000});
  panel.resize(400, 500);
  panel.show();
  panel.refresh();
  auto* queue = find<QListWidget>(name::kQueueList);
  auto* sources = find<QListWidget>(name::kSourceList);
  auto* scenes = find<QComboBox>(name::kSceneBox);
  // The selections here and below differ from the first entry, so a refresh that rebuilt a list
  // and fell back to its start would be noticed.
  queue->setCurrentRow(30);
  queue->scrollToBottom();
  sources->setCurrentRow(1);
  scenes->setCurrentIndex(1);
  const int scrolled = queue->verticalScrollBar()->value();
  // If the list did not scroll, the later comparison of scroll positions would pass without
  // proving anything, so the test stops here.
  ASSERT_GT(scrolled, 0);

  // The counters are attached after the first refresh has filled the lists and after the
  // selections are made, so they see just the two refreshes that follow.
  ModelChanges queueChanges(queue->model()), sourceChanges(sources->model()),
      sceneChanges(scenes->model());
  panel.refresh();
  panel.refresh();
  // One snapshot per refresh: the first plus these two. Without this check, a refresh that skipped
  // reading the host would also pass the zero counts below.
  EXPECT_EQ(hostDouble().views, 3);
  EXPECT_EQ(queueChanges.total(), 0);
  EXPECT_EQ(sourceChanges.total(), 0);
  EXPECT_EQ(sceneChanges.total(), 0);
  EXPECT_EQ(queue->currentRow(), 30);
  EXPECT_EQ(queue->verticalScrollBar()->value(), scrolled);
  EXPECT_EQ(sources->currentRow(), 1);
  EXPECT_EQ(scenes->currentIndex(), 1);
}

TEST_F(DockTest, AChangedRowReachesItsListAndNothingElse) {
  panel.refresh();
  auto* queue = find<QListWidget>(name::kQueueList);
  auto* sources = find<QListWidget>(name::kSourceList);
  auto* scenes = find<QComboBox>(name::kSceneBox);
  queue->setCurrentRow(1);
  ModelChanges queueChanges(queue->model()), sourceChanges(sources->model()),
      sceneChanges(scenes->model());

  // The playing row ends; the next one plays.
  host::View view = queueView();
  view.rows.erase(view.rows.begin());
  // After the erase, index 0 is the former row 1, the one selected above; it goes from next to
  // playing.
  view.rows[0].playing = true;
  view.rows[0].next = false;
  panel.showView(view);
  EXPECT_EQ(lines(*queue),
            QStringList({u"01:05:00   Показ   ·   Bellfund alerts   ·   4 с"_s,
                         u"02:00:00   Ожидает   ·   Источник вне сцены   ·   1 с"_s}));
  EXPECT_EQ(queueChanges.removed, 1);
  // This is a number of dataChanged signals, not of rows: of the two rows left, just the first has
  // a new text. A list item sends one signal for each role given a new value, so setting another
  // property on a changed row can alter this number.
  EXPECT_EQ(queueChanges.changed, 2);
  EXPECT_EQ(queueChanges.inserted + queueChanges.reset, 0);
  EXPECT_EQ(queue->currentRow(), 0);  // the selected row, found again by its id
  EXPECT_EQ(sourceChanges.total(), 0);
  EXPECT_EQ(sceneChanges.total(), 0);

  // A new row arrives at the end: one insertion, the rest untouched.
  view.rows.push_back({.id = 4 * kHour, .source = "u-coin", .recording = true, .length = 0});
  // A second counter starts from zero here; the first still holds the removal and changes of the
  // previous step.
  ModelChanges more(queue->model());
  panel.showView(view);
  EXPECT_EQ(more.inserted, 1);
  EXPECT_EQ(more.total(), 1);
  EXPECT_EQ(queue->item(2)->text(), u"04:00:00   Ожидает   ·   Coinjar   ·   Запись   ·   0 с"_s);
}

TEST_F(DockTest, ATypedLinkSurvivesRefreshes) {
  panel.refresh();
  auto* link = find<QLineEdit>(name::kLinkField);
  auto* nameField = find<QLineEdit>(name::kNameField);
  auto* scenes = find<QComboBox>(name::kSceneBox);
  link->setFocus();
  // insert() puts the text in at the cursor, as typing or pasting does. The link is deliberately
  // unfinished, since a refresh can come at any moment while the user is typing.
  link->insert(u"https://bellfund.example/w/alerts?token=half-typ"_s);
  nameField->setText(u"Колокол"_s);
  scenes->setCurrentIndex(1);

  host::View view = queueView();
  view.scenes = {"Intro", "Live", "Break"};  // a scene added before the chosen one
  view.rows.pop_back();
  view.message = "Не удалось открыть очередь";
  panel.showView(view);
  // refresh() reads the double's view, which still has two scenes and no message, so the panel
  // goes from the changed view to the old one and back. "Break" moves from index 1 to 2, to 1 and
  // to 2 again, and the choice has to follow the name each time.
  panel.refresh();
  panel.showView(view);
  EXPECT_EQ(link->text(), u"https://bellfund.example/w/alerts?token=half-typ"_s);
  EXPECT_EQ(link->cursorPosition(), link->text().size());
  // The field masks its content, because a widget link can carry a token, and a refresh must not
  // turn the masking off.
  EXPECT_EQ(link->echoMode(), QLineEdit::Password);
  EXPECT_EQ(nameField->text(), u"Колокол"_s);
  EXPECT_EQ(scenes->currentText(), u"Break"_s);  // the chosen scene, followed by its name
  EXPECT_EQ(find<QLabel>(name::kWarning)->text(), u"Не удалось открыть очередь"_s);
  EXPECT_FALSE(find<QLabel>(name::kWarning)->isHidden());
  // A message in the view takes the place of the usual status line with its counts.
  EXPECT_EQ(find<QLabel>(name::kStatus)->text(), u"Не удалось открыть очередь"_s);
}

TEST_F(DockTest, ButtonsAreEnabledAsTheRefreshModelSays) {
  // These changes are made before the refresh so that one view covers both cases: nothing plays,
  // so skipping is disabled throughout, row 1 is armed, and the first source has raised priority.
  hostDouble().view.automatic = false;
  hostDouble().view.rows[0].playing = false;
  hostDouble().view.rows[1].armed = true;
  hostDouble().view.sources[0].priority = true;
  panel.refresh();
  // The values below are given by position in the order of these members. Putting a new bool in
  // the middle would shift the later ones without a compile error, so add it at the end or update
  // both cases.
  const struct {
    const char* what;
    int row, source;
    bool start, skip, next, putBack, remove, connect, restore, priority;
  } cases[] = {
      {"a waiting row, a connected source", 0, 0, true, false, true, false, true, false, true,
       true},
      {"the armed next row, a source to connect", 1, 1, true, false, true, false, true, true, false,
       false},
  };
  for (const auto& c : cases) {
    find<QListWidget>(name::kQueueList)->setCurrentRow(c.row);
    find<QListWidget>(name::kSourceList)->setCurrentRow(c.source);
    EXPECT_EQ(find<QPushButton>(name::kStart)->isEnabled(), c.start) << c.what;
    EXPECT_EQ(find<QPushButton>(name::kSkip)->isEnabled(), c.skip) << c.what;
    EXPECT_EQ(find<QPushButton>(name::kNext)->isEnabled(), c.next) << c.what;
    EXPECT_EQ(find<QPushButton>(name::kPutBack)->isEnabled(), c.putBack) << c.what;
    EXPECT_EQ(find<QPushButton>(name::kRemove)->isEnabled(), c.remove) << c.what;
    EXPECT_EQ(find<QPushButton>(name::kConnect)->isEnabled(), c.connect) << c.what;
    EXPECT_EQ(find<QPushButton>(name::kReturn)->isEnabled(), c.restore) << c.what;
    EXPECT_EQ(find<QPushButton>(name::kPriority)->isEnabled(), c.priority) << c.what;
  }
  // This relies on the selection the loop left behind: its last case chose row 1, the armed one,
  // for which the start button offers to cancel. The source is then switched back to index 0,
  // whose priority is raised.
  EXPECT_EQ(find<QPushButton>(name::kStart)->text(), u"Отменить пуск"_s);
  find<QListWidget>(name::kSourceList)->setCurrentRow(0);
  EXPECT_EQ(find<QPushButton>(name::kPriority)->text(), u"Приоритет повышен ↓"_s);
}

TEST_F(DockTest, EachControlCallsItsOperation) {
  panel.refresh();
  // Row 2 is selected while row 0 plays, which tells the two targets apart: skip sends the playing
  // row's id, 3,723,000,000, and next sends the selected row's, 7,200,000,000.
  find<QListWidget>(name::kQueueList)->setCurrentRow(2);
  find<QPushButton>(name::kSkip)->click();
  find<QPushButton>(name::kNext)->click();
  find<QComboBox>(name::kGapBox)->setCurrentIndex(3);
  find<QCheckBox>(name::kAutomatic)->click();
  find<QListWidget>(name::kSourceList)->setCurrentRow(0);
  find<QPushButton>(name::kPriority)->click();
  // Comparing the complete list checks the order and also that refresh() sent nothing while it
  // filled the gap box and the check box. The last two values are the opposites of the view's:
  // automatic was on, and the priority was not raised.
  EXPECT_EQ(hostDouble().calls, (Calls{"skip(" + std::to_string(queueView().rows[0].id) + ")",
                                       "next(" + std::to_string(2 * kHour) + ")", "gap(3000)",
                                       "automatic(0)", "setPriority(u-bell,1)"}));
}

TEST_F(DockTest, ARemovalIsAskedFirstAndNoChangesNothing) {
  panel.refresh();
  find<QListWidget>(name::kQueueList)->setCurrentRow(1);
  std::vector<Box> boxes;
  auto* remove = find<QPushButton>(name::kRemove);
  EXPECT_EQ(answering([&] { remove->click(); }, {QMessageBox::No}, &boxes), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, u"Tallyvane"_s);
  EXPECT_EQ(boxes[0].text, u"Удалить выбранную запись из очереди? Это действие нельзя отменить."_s);
  // The double still holds the row after the refused question, so the same button can ask again
  // below, this time with Yes.
  EXPECT_TRUE(hostDouble().calls.empty());
  EXPECT_EQ(answering([&] { remove->click(); }, {QMessageBox::Yes}), 1);
  EXPECT_EQ(hostDouble().calls,
            Calls{"removeWaiting(" + std::to_string(queueView().rows[1].id) + ")"});
}

TEST_F(DockTest, ARefusalShowsItsMessageAndKeepsTheForm) {
  // A non-empty message from the double stands for a refusal. The call is recorded all the same,
  // which shows that the panel passes even an http link on to the host and leaves the verdict to
  // it.
  hostDouble().addUrlMessage = "Вставьте полную HTTPS-ссылку виджета для OBS";
  panel.refresh();
  auto* link = find<QLineEdit>(name::kLinkField);
  auto* nameField = find<QLineEdit>(name::kNameField);
  link->setText(u"http://bellfund.example/w"_s);
  nameField->setText(u"Колокол"_s);
  find<QComboBox>(name::kSceneBox)->setCurrentIndex(1);
  std::vector<Box> boxes;
  EXPECT_EQ(answering([&] { find<QPushButton>(name::kAdd)->click(); }, {QMessageBox::Ok}, &boxes),
            1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, u"Tallyvane"_s);
  EXPECT_EQ(boxes[0].text, u"Вставьте полную HTTPS-ссылку виджета для OBS"_s);
  EXPECT_EQ(link->text(), u"http://bellfund.example/w"_s);
  EXPECT_EQ(hostDouble().calls, Calls{"addUrl(Колокол|http://bellfund.example/w|Break)"});

  // Accepted: no box, and the form is emptied for the next widget.
  hostDouble().addUrlMessage.clear();
  link->setText(u"https://bellfund.example/w"_s);
  // No box is expected, yet a reply is supplied: an unwanted box would then be closed and counted
  // as 1, rather than leaving the test waiting.
  EXPECT_EQ(answering([&] { find<QPushButton>(name::kAdd)->click(); }, {QMessageBox::Ok}), 0);
  EXPECT_EQ(link->text(), QString());
  EXPECT_EQ(nameField->text(), QString());
}

// The link field holds exactly as long a link as the link form's check accepts: one of Cyrillic
// path segments at the limit is taken whole and passes the check; one letter more is not taken.
TEST_F(DockTest, TheLinkFieldTakesTheLongestLinkTheCheckAccepts) {
  panel.refresh();
  // The prefix has 23 characters and "виджет/" has 7, so 23 + 7 × 1167 = 8192. In UTF-8 the same
  // link takes 23 + 13 × 1167 = 15194 bytes, so a check that counted bytes against 8192 would
  // refuse it.
  const QString atLimit = u"https://alerts.example/"_s + u"виджет/"_s.repeated(1167);
  ASSERT_EQ(atLimit.size(), 8192);
  auto* link = find<QLineEdit>(name::kLinkField);
  find<QLineEdit>(name::kNameField)->setText(u"Колокол"_s);
  find<QComboBox>(name::kSceneBox)->setCurrentIndex(1);
  // The text offered is 8193 characters long; the field cuts it to its maximum length, so the last
  // letter is dropped and the rest stays.
  link->insert(atLimit + u"ж"_s);
  EXPECT_EQ(link->text(), atLimit);
  EXPECT_EQ(answering([&] { find<QPushButton>(name::kAdd)->click(); }, {QMessageBox::Ok}), 0);
  const std::string sent = atLimit.toStdString();
  EXPECT_EQ(hostDouble().calls, Calls{"addUrl(Колокол|" + sent + "|Break)"});
  // The link check is called directly on the very text that was sent, which ties the field's
  // length limit to the check's: changing one without the other fails here or above.
  EXPECT_EQ(host::checkWidgetLink(sent), "");
  EXPECT_EQ(host::checkWidgetLink(sent + "ж"), "Вставьте полную HTTPS-ссылку виджета для OBS");
}

TEST_F(DockTest, ASettingThatCannotBeSavedSaysSo) {
  panel.refresh();
  // Set after the refresh, so that the failure comes from the control's operation. Index 0 differs
  // from the 2 that the refresh selected; choosing the current index again would send no change
  // signal and open no box.
  hostDouble().throwFrom = "gap";
  std::vector<Box> boxes;
  EXPECT_EQ(answering([&] { find<QComboBox>(name::kGapBox)->setCurrentIndex(0); },
                      {QMessageBox::Ok}, &boxes),
            1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Не удалось сохранить настройки"_s);
}

TEST_F(DockTest, AReturnIsAskedFirstAndItsMessageShown) {
  hostDouble().restoreMessage = "Виджет возвращён, но выход не найден";
  panel.refresh();
  find<QListWidget>(name::kSourceList)->setCurrentRow(0);
  std::vector<Box> boxes;
  // Two boxes come one after the other from a single click: Yes answers the question, then Ok
  // closes the message the host returned.
  EXPECT_EQ(answering([&] { find<QPushButton>(name::kReturn)->click(); },
                      {QMessageBox::Yes, QMessageBox::Ok}, &boxes),
            2);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].title, u"Вернуть в OBS"_s);
  EXPECT_TRUE(boxes[0].text.startsWith(u"Вернуть исходные размещения в OBS и убрать ожидающие"_s));
  EXPECT_EQ(boxes[1].title, u"Tallyvane"_s);
  EXPECT_EQ(boxes[1].text, u"Виджет возвращён, но выход не найден"_s);
  EXPECT_EQ(hostDouble().calls, Calls{"restore(u-bell)"});
}

TEST_F(DockTest, ThePreAirCheckShowsTheModelsReportOfAFreshView) {
  panel.refresh();
  // The view changes after the panel's refresh, so these figures can reach the report just by way
  // of a new snapshot taken on the click.
  hostDouble().view.cacheMiB = 12;
  hostDouble().view.freeMiB = 5000;
  hostDouble().view.freeKnown = true;
  std::vector<Box> boxes;
  EXPECT_EQ(answering([&] { find<QPushButton>(name::kCheck)->click(); }, {QMessageBox::Ok}, &boxes),
            1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, u"Tallyvane · Проверка перед эфиром"_s);
  EXPECT_EQ(boxes[0].text, QString::fromStdU16String(ui::preAirCheckText(hostDouble().view)));
  // The comparison above uses the same function as the panel and would pass for whatever text it
  // made; this one pins the opening words and figures literally.
  EXPECT_TRUE(
      boxes[0].text.startsWith(u"Кэш коллекции    12 из 4096 МиБ     Свободно    5000 МиБ"_s))
      << boxes[0].text.toStdString();
}

// OBS deletes the dock at once when it exits, even while one of the panel's boxes waits for an
// answer in its own loop (the tray's Exit, a SIGINT). The box closes with the panel, and the
// control that opened it sends no operation and touches nothing of the panel afterwards.
TEST_F(DockTest, ARemovedDockClosesItsOpenBoxAndItsControlDoesNothingMore) {
  // The cases name the members they set; the others keep an empty or zero default, so a case
  // without `calls` expects no recorded operation.
  const struct {
    const char* what;
    const char* list = nullptr;  // the list whose row `index` is chosen first
    int index = 0;
    const char* control;
    std::string connectMessage, throwFrom;
    QString boxText;  // the box open when the dock goes
    Calls calls;      // every operation called
    int views;        // snapshots taken: the panel's first, and the check's own
  } cases[] = {
      {.what = "the removal's question",
       .list = name::kQueueList,
       .index = 1,
       .control = name::kRemove,
       .boxText = u"Удалить выбранную запись из очереди? Это действие нельзя отменить."_s,
       .views = 1},
      {.what = "the return's question",
       .list = name::kSourceList,
       .control = name::kReturn,
       .boxText = QString::fromUtf16(ui::text::kReturnQuestion),
       .views = 1},
      {.what = "a connection's message",
       .list = name::kSourceList,
       .index = 1,
       .control = name::kConnect,
       .connectMessage = "Источник уже подключён",
       .boxText = u"Источник уже подключён"_s,
       .calls = {"connect(u-coin)"},
       .views = 1},
      {.what = "a setting that cannot be saved",
       .control = name::kAutomatic,
       .throwFrom = "automatic",
       .boxText = u"Не удалось сохранить настройки"_s,
       .views = 1},
      {.what = "the pre-air check",
       .control = name::kCheck,
       .boxText = QString::fromStdU16String(ui::preAirCheckText(queueView())),
       .views = 2},
  };
  for (const auto& c : cases) {
    // Calls and views are counted per case, so the double starts afresh on every pass.
    hostDouble().reset();
    hostDouble().view = queueView();
    hostDouble().connectMessage = c.connectMessage;
    QPointer<QDockWidget> dock = new QDockWidget;
    // The dock takes ownership of this panel in setWidget(), so deleting the dock deletes the
    // panel as well. The fixture's own panel is a member and could not be destroyed in the middle
    // of a test.
    auto* doomed = new ui::dock::Panel;
    dock->setWidget(doomed);
    doomed->refresh();
    if (c.list)
      doomed->findChild<QListWidget*>(QString::fromLatin1(c.list))->setCurrentRow(c.index);
    auto* control = doomed->findChild<QAbstractButton*>(QString::fromLatin1(c.control));
    ASSERT_NE(control, nullptr) << c.what;
    // Set after the refresh, so that the operation behind the control is the one that throws. The
    // throwing call is not recorded, which is why that case expects empty calls.
    hostDouble().throwFrom = c.throwFrom;

    // As obs_frontend_remove_dock does: the dock is deleted at once, from the box's own loop.
    QString boxText;
    bool outlived = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box)
        return;
      if (dock) {
        // The text is copied first, because the box may be gone once the dock is deleted. The
        // timer belongs to the test and not to the dock, so it keeps running and can spot a box
        // left behind.
        boxText = box->text();
        delete dock;
      } else {
        outlived = true;  // a box left without its panel: close it, or the test waits forever
        box->reject();
      }
    });
    poll.start(5);
    // The click returns after the box's loop has ended, so the dock is deleted while the panel's
    // own handler is still on the call stack. Whatever that handler does next must not touch the
    // panel.
    control->click();
    poll.stop();

    // A null pointer also proves that a box did open, since the dock is deleted nowhere else
    // before this point.
    EXPECT_TRUE(dock.isNull()) << c.what;
    EXPECT_EQ(boxText, c.boxText) << c.what;
    EXPECT_FALSE(outlived) << c.what;
    EXPECT_EQ(hostDouble().calls, c.calls) << c.what;
    EXPECT_EQ(hostDouble().views, c.views) << c.what;
    // Does nothing when the dock is already gone, because the QPointer is then null; it frees the
    // dock if no box appeared.
    delete dock;
  }
}

}  // namespace
