// The real control window under Wine, driven with real messages. The host side is the
// recording double (host_double.h): it serves the views a test scripts and records every
// operation the window calls.

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/core/link_form.h"
#include "platform/utf16.h"
#include "tests/ui/host_double.h"
#include "tests/ui/window_driver.h"
#include "ui/model/ids.h"
#include "ui/model/layout.h"
#include "ui/model/text.h"
#include "ui/win32/window.h"

namespace {

using namespace uitest;
namespace id = ui::id;

using Calls = std::vector<std::string>;

host::Source source(const char* uuid, const char* name, const char* places, bool connected,
                    bool onScene = false) {
  host::Source s;
  s.uuid = uuid;
  s.name = name;
  s.places = places;
  s.connected = connected;
  s.onScene = onScene;
  return s;
}

vane::Row row(std::uint64_t id, const char* source, bool playing = false, bool next = false) {
  vane::Row r;
  r.id = id;
  r.source = source;
  r.playing = playing;
  r.next = next;
  // Lengths are in microseconds, so a row lasts 2.5 seconds unless a test changes it.
  r.length = 2500000;
  return r;
}

// Two sources (Alerts connected and on air, Follows in OBS), three rows (the first playing,
// the second next), two scenes, manual mode.
host::View sampleView() {
  // The command table and many tests rely on the positions here: source 0 can be returned and
  // source 1 connected, row 0 is playing, and row 2 is neither playing nor next.
  host::View view;
  view.sources = {source("u-alerts", "Alerts", "Main", true, true),
                  source("u-follows", "Follows", "Side", false)};
  view.scenes = {"Main", "Side"};
  view.rows = {row(1765000000000000, "u-alerts", true),
               row(1765000001000000, "u-alerts", false, true), row(1765000002000000, "u-alerts")};
  view.automatic = false;
  view.gapMs = 2000;
  return view;
}

// The queue's 9 ids and the sources' 12 together make up these 21 with none in both, so membership
// in one set decides whether a control should be visible. A control added to a tab has to be
// entered here and in that tab's list.
const int kTabControls[] = {106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116,
                            117, 118, 119, 120, 121, 122, 123, 124, 125, 126};
const int kQueueControls[] = {110, 106, 107, 109, 111, 112, 113, 114, 108};
const int kSourceControls[] = {115, 116, 117, 118, 119, 120, 121, 124, 125, 122, 123, 126};
const int kCommonControls[] = {101, 102, 103, 104, 105, 127};

class WindowTest : public testing::Test {
 protected:
  void SetUp() override { hostDouble().reset(); }
  // Runs after a failed assertion too, so no window is left for the next test to find. The short
  // pump dispatches messages that closing left in the queue.
  void TearDown() override {
    ui::windowClose();
    pump(20);
  }

  // Opens the window on `view` and shows it.
  void open(const host::View& view, bool show = true) {
    // The view has to be in place before the window is made, since the starting tab and the first
    // filling of the lists come from it.
    hostDouble().view = view;
    ui::windowInit(show);
    ASSERT_TRUE(mainWindow());
  }
  Calls calls() const { return hostDouble().calls; }
};

// --- Construction ----------------------------------------------------------------------------

TEST_F(WindowTest, TheFirstInitMakesAHiddenWindowWithATrayIconAndASecondNothing) {
  host::View view = sampleView();
  open(view, false);
  HWND window = mainWindow();
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_TRUE(trayIconPresent());
  EXPECT_EQ(textOf(window), u"Tallyvane 0.4.0");
  RECT outer{};
  GetWindowRect(window, &outer);
  // The unscaled sizes. The 144 dpi run further down expects the same figures times 1.5, for
  // instance 1128 for 752, so both places change together.
  EXPECT_EQ(outer.right - outer.left, 752);  // 96 dpi
  EXPECT_EQ(outer.bottom - outer.top, 608);
  MINMAXINFO limits{};
  // Asking with the message itself reads the limits from the window's handler without having to
  // resize anything.
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, 655);
  EXPECT_EQ(limits.ptMinTrackSize.y, 500);

  ui::windowInit(true);  // the window exists: nothing happens, it stays hidden
  EXPECT_EQ(mainWindow(), window);
  EXPECT_FALSE(IsWindowVisible(window));

  // Every control exists with its class, text and font; the gap box has its four items.
  wchar_t className[32] = {};
  GetClassNameW(controlOf(id::kSceneBox), className, 32);
  EXPECT_EQ(std::wstring(className), L"ComboBox");
  EXPECT_EQ(textOf(id::kCheck), u"Проверка");
  EXPECT_EQ(textOf(id::kRemove), u"Убрать…");
  EXPECT_EQ(textOf(id::kAdd), u"Добавить в очередь");
  EXPECT_EQ(comboLines(id::kGapBox),
            (std::vector<std::u16string>{u"0,5 с", u"1,1 с", u"2 с", u"3 с"}));
  // The style masks the link on the screen only; textOf can still read it, because the field
  // belongs to this same process.
  EXPECT_TRUE(GetWindowLongPtrW(controlOf(id::kLinkField), GWL_STYLE) & ES_PASSWORD);
  // The limit is in UTF-16 units. The longest link the host's check accepts has the same length,
  // which a later test confirms with a link of exactly 8192.
  EXPECT_EQ(SendMessageW(controlOf(id::kLinkField), EM_GETLIMITTEXT, 0, 0), 8192);
  EXPECT_EQ(SendMessageW(controlOf(id::kNameField), EM_GETLIMITTEXT, 0, 0), 80);

  ui::windowShow();
  EXPECT_TRUE(IsWindowVisible(window));
}

TEST_F(WindowTest, TheStartingTabFollowsWhetherAnySourceIsConnected) {
  struct Case {
    const char* what;
    bool connected;
    const char16_t* heading;
  } cases[] = {{"none connected", false, u"Источники алертов"},
               {"one connected", true, u"Очередь донатов"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::View view;
    view.sources = {source("u-a", "Alerts", "Main", c.connected)};
    open(view);
    EXPECT_EQ(textOf(id::kHeading), c.heading);
    EXPECT_EQ(visible(id::kQueueList), c.connected);
    EXPECT_EQ(visible(id::kSourceList), !c.connected);
    // Needed between the cases: windowInit does nothing while a window exists, so the second case
    // would otherwise see the first one's tab.
    ui::windowClose();
  }
}

TEST_F(WindowTest, TabSwitchesHideOneSetAndPlaceTheOtherWhileTheCommonControlsStay) {
  open(sampleView());
  // Compares each control of the tab with the layout computed for the present client size. A
  // client rectangle starts at 0,0, so its right and bottom are the width and height.
  const auto placedAsLaidOut = [](ui::Tab tab) {
    RECT client{};
    GetClientRect(mainWindow(), &client);
    for (const ui::Placement& p : ui::tabLayout(tab, client.right, client.bottom)) {
      SCOPED_TRACE(p.id);
      const RECT rect = placeOf(p.id);
      EXPECT_EQ(rect.left, p.x);
      EXPECT_EQ(rect.top, p.y);
      // The layout's size is clamped at 0 for the comparison, since a window's rectangle has no
      // negative width.
      EXPECT_EQ(rect.right - rect.left, std::max(0, p.width));
      if (p.id != id::kGapBox && p.id != id::kSceneBox) {  // a combo box's height is its own
        EXPECT_EQ(rect.bottom - rect.top, std::max(0, p.height));
      }
    }
  };
  // The second pass goes back to a tab that was hidden in between, so showing it again is covered
  // as well as showing it for the first time.
  for (int pass = 0; pass < 2; ++pass) {
    click(id::kSourcesTab);
    for (int control : kTabControls) {
      const bool sources = std::find(std::begin(kSourceControls), std::end(kSourceControls),
                                     control) != std::end(kSourceControls);
      EXPECT_EQ(visible(control), sources) << control;
    }
    for (int control : kCommonControls)
      EXPECT_TRUE(visible(control)) << control;
    placedAsLaidOut(ui::Tab::Sources);
    EXPECT_EQ(textOf(id::kHeading), u"Источники алертов");

    click(id::kQueueTab);
    for (int control : kTabControls) {
      const bool queue = std::find(std::begin(kQueueControls), std::end(kQueueControls), control) !=
                         std::end(kQueueControls);
      EXPECT_EQ(visible(control), queue) << control;
    }
    for (int control : kCommonControls)
      EXPECT_TRUE(visible(control)) << control;
    placedAsLaidOut(ui::Tab::Queue);
    EXPECT_EQ(textOf(id::kHeading), u"Очередь донатов");
  }
  // The check button keeps to the right edge.
  SetWindowPos(mainWindow(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
  RECT client{};
  GetClientRect(mainWindow(), &client);
  // The button's left edge is tied to the client width, so it must move with the larger window
  // instead of staying where it was.
  EXPECT_EQ(placeOf(id::kCheck).left, client.right - 142);
}

// --- Refresh ---------------------------------------------------------------------------------

TEST_F(WindowTest, AnUnchangedViewTouchesNoListAndNoText) {
  open(sampleView());
  // The selection and the pump come before the counter is attached, so that the changes they cause
  // are finished and not counted.
  selectItem(id::kQueueList, 1);
  pump(50);
  ChangeCounter counter({id::kQueueList, id::kSourceList, id::kSceneBox, id::kHeading, id::kHint,
                         id::kStatus, id::kStart, id::kPriority});
  // Each refresh asks the host for one snapshot, so this count shows that refreshes really ran.
  // Without it, a count of no changes could also mean that nothing happened.
  const int before = hostDouble().views;
  SendMessageW(mainWindow(), WM_TIMER, id::kTimer, 0);
  command(id::kQueueList, LBN_SELCHANGE);
  EXPECT_EQ(hostDouble().views, before + 2);  // two refreshes ran
  EXPECT_EQ(counter.count(), 0);

  // A changed row does reach the queue list, once.
  hostDouble().view.rows[2].length = 9000000;
  SendMessageW(mainWindow(), WM_TIMER, id::kTimer, 0);
  EXPECT_GT(counter.count(), 0);
}

TEST_F(WindowTest, SelectionsFollowTheSourceTheRowAndTheSceneByIdentity) {
  host::View view = sampleView();
  view.sources.push_back(source("u-subs", "Subs", "Main", true));
  view.scenes.push_back("Third");
  open(view);
  selectItem(id::kSourceList, 2);                              // Subs
  selectItem(id::kQueueList, 2);                               // the third row
  // No notification goes with this, so the next refresh must read the chosen scene from the box
  // itself.
  SendMessageW(controlOf(id::kSceneBox), CB_SETCURSEL, 1, 0);  // Side

  // Everything moves: Subs first, the third row second, Side last.
  std::rotate(view.sources.begin(), view.sources.begin() + 2, view.sources.end());
  std::swap(view.rows[1], view.rows[2]);
  view.scenes = {"Third", "Main", "Side"};
  hostDouble().view = view;
  // A selection message from one list refreshes the whole window, so all three selections can be
  // checked after it.
  command(id::kSourceList, LBN_SELCHANGE);
  EXPECT_EQ(SendMessageW(controlOf(id::kSourceList), LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageW(controlOf(id::kQueueList), LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessageW(controlOf(id::kSceneBox), CB_GETCURSEL, 0, 0), 2);

  // Gone: the first entry is selected.
  view.sources.erase(view.sources.begin());
  view.rows.erase(view.rows.begin() + 1);
  view.scenes = {"Main", "Third"};
  hostDouble().view = view;
  command(id::kSourceList, LBN_SELCHANGE);
  EXPECT_EQ(SendMessageW(controlOf(id::kSourceList), LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageW(controlOf(id::kQueueList), LB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(SendMessageW(controlOf(id::kSceneBox), CB_GETCURSEL, 0, 0), 0);
}

TEST_F(WindowTest, TheGapBoxIsLeftAloneWhileItsListIsOpen) {
  open(sampleView());
  EXPECT_EQ(SendMessageW(controlOf(id::kGapBox), CB_GETCURSEL, 0, 0), 2);  // 2000 ms
  // While the list is open, a refresh that set the selection would change it under the user's
  // pointer. The new gap of 500 ms must wait for the first refresh after closing, which selects
  // index 0.
  SendMessageW(controlOf(id::kGapBox), CB_SHOWDROPDOWN, TRUE, 0);
  hostDouble().view.gapMs = 500;
  SendMessageW(mainWindow(), WM_TIMER, id::kTimer, 0);
  EXPECT_EQ(SendMessageW(controlOf(id::kGapBox), CB_GETCURSEL, 0, 0), 2);
  SendMessageW(controlOf(id::kGapBox), CB_SHOWDROPDOWN, FALSE, 0);
  SendMessageW(mainWindow(), WM_TIMER, id::kTimer, 0);
  EXPECT_EQ(SendMessageW(controlOf(id::kGapBox), CB_GETCURSEL, 0, 0), 0);
}

TEST_F(WindowTest, TheTimerRefreshesOnlyAVisibleWindow) {
  open(sampleView(), false);
  const int before = hostDouble().views;
  SendMessageW(mainWindow(), WM_TIMER, id::kTimer, 0);
  EXPECT_EQ(hostDouble().views, before);
  ui::windowShow();
  // Counted anew after windowShow, so that a snapshot taken by showing the window is not mistaken
  // for the timer's.
  const int shown = hostDouble().views;
  SendMessageW(mainWindow(), WM_TIMER, id::kTimer, 0);
  EXPECT_EQ(hostDouble().views, shown + 1);
}

// --- Commands --------------------------------------------------------------------------------

struct CommandCase {
  // Also becomes the end of the test's name, so it must be unique and contain only letters, digits
  // or underscores, as GoogleTest requires.
  const char* name;
  // Prepares the window (selections, fields) on the sample view.
  void (*arrange)();
  int control;
  int notification;
  std::vector<int> answers;        // to the message boxes, in order
  Calls calls;                     // what the window asked of the host
  bool refreshed;                  // whether a refresh followed
  std::vector<const char*> boxes;  // captions of the message boxes shown
};

void nothing() {}
// Row 2 of the sample is neither playing nor next, so it can be removed or moved next. Its id,
// 1765000002000000, is the one the expected calls name.
void selectWaitingRow() {
  selectItem(id::kQueueList, 2);
}
void selectPlayingRow() {
  selectItem(id::kQueueList, 0);
}
// The tab is changed first so that the source buttons are visible when the case clicks one.
void selectConnected() {
  click(id::kSourcesTab);
  selectItem(id::kSourceList, 0);
}
void selectUnconnected() {
  click(id::kSourcesTab);
  selectItem(id::kSourceList, 1);
}
// Index 3 stands for 3000 ms. The box sends no notification for this message, so nothing happens
// until the case sends its own.
void selectGap3() {
  SendMessageW(controlOf(id::kGapBox), CB_SETCURSEL, 3, 0);
}
// Index -1 clears the selection; gapMsOfIndex has no value for it, so the window refreshes without
// calling the host.
void selectNoGap() {
  SendMessageW(controlOf(id::kGapBox), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}
// Clears both lists without a selection message, so the window is not told beforehand and the
// command itself has to cope with an empty selection.
void noSelection() {
  SendMessageW(controlOf(id::kQueueList), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SendMessageW(controlOf(id::kSourceList), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

// The cases that call nothing still differ in whether they refresh, and the table fixes that too:
// a refused removal refreshes but a refused return does not, and Next without a selection
// refreshes while Connect without one does not.
const CommandCase kCommands[] = {
    {"GapThreeSeconds", selectGap3, id::kGapBox, CBN_SELCHANGE, {}, {"gap(3000)"}, true, {}},
    {"GapNoSelection", selectNoGap, id::kGapBox, CBN_SELCHANGE, {}, {}, true, {}},
    {"GapOtherNotification", selectGap3, id::kGapBox, CBN_DROPDOWN, {}, {}, false, {}},
    {"RemoveYes",
     selectWaitingRow,
     id::kRemove,
     0,
     {IDYES},
     {"removeWaiting(1765000002000000)"},
     true,
     {"Tallyvane"}},
    {"RemoveNo", selectWaitingRow, id::kRemove, 0, {IDNO}, {}, true, {"Tallyvane"}},
    {"RemovePlaying", selectPlayingRow, id::kRemove, 0, {}, {}, false, {}},
    {"RemoveNothingSelected", noSelection, id::kRemove, 0, {}, {}, false, {}},
    {"Start", nothing, id::kStart, 0, {}, {"step()"}, true, {}},
    {"SkipThePlayingRow", nothing, id::kSkip, 0, {}, {"skip(1765000000000000)"}, true, {}},
    {"Next", selectWaitingRow, id::kNext, 0, {}, {"next(1765000002000000)"}, true, {}},
    {"NextNothingSelected", noSelection, id::kNext, 0, {}, {}, true, {}},
    {"PutBack", selectWaitingRow, id::kPutBack, 0, {}, {"recover(1765000002000000)"}, true, {}},
    {"Automatic", nothing, id::kAutomatic, 0, {}, {"automatic(1)"}, true, {}},
    {"Connect", selectUnconnected, id::kConnect, 0, {}, {"connect(u-follows)"}, true, {}},
    {"ConnectNothingSelected", noSelection, id::kConnect, 0, {}, {}, false, {}},
    {"ReturnYes",
     selectConnected,
     id::kReturn,
     0,
     {IDYES},
     {"restore(u-alerts)"},
     true,
     {"Вернуть в OBS"}},
    {"ReturnNo", selectConnected, id::kReturn, 0, {IDNO}, {}, false, {"Вернуть в OBS"}},
    {"RaisePriority", selectConnected, id::kPriority, 0, {}, {"setPriority(u-alerts,1)"}, true, {}},
    {"PriorityNothingSelected", noSelection, id::kPriority, 0, {}, {}, true, {}},
    {"Check", nothing, id::kCheck, 0, {}, {}, false, {"Tallyvane · Проверка перед эфиром"}},
    {"Label", nothing, id::kStatus, 0, {}, {}, false, {}},
};

// GoogleTest finds this by its name and argument type and prints the case's name on failure,
// instead of the bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << c.name;
}

class CommandTest : public WindowTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(CommandTest, CallsTheHostAndRefreshesAsItShould) {
  const CommandCase& c = GetParam();
  open(sampleView());
  c.arrange();
  // Arranging may call the host and refreshes the window, so the record is cleared and the
  // snapshot count taken only after it. What is compared below then comes from the command alone.
  hostDouble().calls.clear();
  const int views = hostDouble().views;
  Dialogs dialogs;
  // Answers are planned before the command goes out, because a message box is opened and closed
  // inside that call.
  for (int answer : c.answers)
    dialogs.answer(answer);

  // An enabled button is clicked as a user would. Otherwise the command goes straight to the
  // window, which tests the handler's own checks: RemovePlaying finds its button disabled, and the
  // handler must still neither ask nor remove.
  if (c.notification == 0 && c.control != id::kStatus && enabled(c.control)) {
    click(c.control);
  } else {
    command(c.control, c.notification);
  }

  EXPECT_EQ(calls(), c.calls);
  // A refresh asks for one snapshot; the pre-air check asks for its own.
  const int extra = c.control == id::kCheck ? 1 : 0;
  // For the check, one new snapshot is its own and does not count as a refresh; two or more would.
  EXPECT_EQ(hostDouble().views > views + extra, c.refreshed);
  std::vector<std::u16string> captions;
  for (const Dialogs::Shown& shown : dialogs.shown())
    captions.push_back(shown.caption);
  std::vector<std::u16string> expected;
  for (const char* caption : c.boxes)
    expected.push_back(ui::widen(caption));
  EXPECT_EQ(captions, expected);
}

INSTANTIATE_TEST_SUITE_P(Window, CommandTest, testing::ValuesIn(kCommands),
                         [](const testing::TestParamInfo<CommandCase>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(WindowTest, TheQuestionsAskWithTheirTexts) {
  open(sampleView());
  // No answers are planned, so both questions get IDNO. Nothing is removed or returned, and the
  // second question can still be asked about the unchanged sample.
  Dialogs dialogs;
  selectItem(id::kQueueList, 2);
  click(id::kRemove);
  click(id::kSourcesTab);
  selectItem(id::kSourceList, 0);
  click(id::kReturn);
  // An assertion, not an expectation: the lines below index both entries and must not run with
  // fewer.
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_TRUE(dialogs.shown()[0].question);
  EXPECT_EQ(dialogs.shown()[0].text,
            u"Удалить выбранную запись из очереди? Это действие нельзя отменить.");
  EXPECT_EQ(dialogs.shown()[1].text,
            u"Вернуть исходные размещения в OBS и убрать ожидающие алерты этого источника? Виджет, "
            u"добавленный по ссылке через Tallyvane, будет удалён из сцены.");
}

TEST_F(WindowTest, ThePreAirCheckReadsAFreshSnapshot) {
  open(sampleView());
  // Changed behind the window's back, so these numbers can reach the box only if the check takes a
  // snapshot of its own and does not reuse the last refresh.
  hostDouble().view.cacheMiB = 38;  // not shown yet: no refresh since
  hostDouble().view.freeMiB = 51234;
  hostDouble().view.freeKnown = true;
  Dialogs dialogs;
  click(id::kCheck);
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].caption, u"Tallyvane · Проверка перед эфиром");
  const std::u16string& text = dialogs.shown()[0].text;
  // Only the first line is compared in full. The searches below look for parts of the rest, and
  // the leading line break in the first of them ties the source's name to the start of a line.
  EXPECT_EQ(text.substr(0, text.find(u'\n')),
            u"Кэш коллекции    38 из 4096 МиБ     Свободно    51234 МиБ");
  EXPECT_NE(text.find(u"\nAlerts   ·   на сцене"), std::u16string::npos);
  EXPECT_NE(text.find(u"Проверьте по записи картинку и обе озвучки."), std::u16string::npos);
}

TEST_F(WindowTest, AConnectRefusalIsShownInATallyvaneBox) {
  // Any text the host returns from connecting is a refusal, and the window must show it word for
  // word.
  hostDouble().connectMessage = "Источник уже подключён";
  open(sampleView());
  click(id::kSourcesTab);
  selectItem(id::kSourceList, 1);
  Dialogs dialogs;
  click(id::kConnect);
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].caption, u"Tallyvane");
  EXPECT_EQ(dialogs.shown()[0].text, u"Источник уже подключён");
}

TEST_F(WindowTest, TheLinkFormSendsTheFieldsAsTypedAndEmptiesThemOnlyOnSuccess) {
  open(sampleView());
  click(id::kSourcesTab);
  SendMessageW(controlOf(id::kSceneBox), CB_SETCURSEL, 1, 0);
  // The spaces around the name are part of the test: the host must receive them as typed, so the
  // window may not trim.
  SetWindowTextW(controlOf(id::kNameField), L" Донаты ");
  SetWindowTextW(controlOf(id::kLinkField), L"https://alerts.example/w?token=1");

  hostDouble().addUrlMessage = "Выберите сцену OBS";
  {
    // Each click has its own Dialogs object, so the number of boxes counts for that click alone.
    Dialogs dialogs;
    click(id::kAdd);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].caption, u"Tallyvane");
    EXPECT_EQ(dialogs.shown()[0].text, u"Выберите сцену OBS");
  }
  // The recorded call joins name, link and scene with bars. The scene goes as its text, Side, not
  // as its index in the box.
  EXPECT_EQ(calls(), Calls{"addUrl( Донаты |https://alerts.example/w?token=1|Side)"});
  EXPECT_EQ(textOf(id::kNameField), u" Донаты ");
  EXPECT_EQ(textOf(id::kLinkField), u"https://alerts.example/w?token=1");

  // An empty message means success, and only then are the name and link emptied. After the refusal
  // above both had to stay, so that the user can correct them and try again.
  hostDouble().addUrlMessage = "";
  {
    Dialogs dialogs;
    click(id::kAdd);
    EXPECT_TRUE(dialogs.shown().empty());
  }
  EXPECT_EQ(textOf(id::kNameField), u"");
  EXPECT_EQ(textOf(id::kLinkField), u"");
}

// The link field holds exactly as long a link as the link form's check accepts: one of Cyrillic
// path segments at the limit is taken whole when pasted and passes the check; one letter more is
// not taken.
TEST_F(WindowTest, TheLinkFieldTakesTheLongestLinkTheCheckAccepts) {
  open(sampleView());
  click(id::kSourcesTab);
  SendMessageW(controlOf(id::kSceneBox), CB_SETCURSEL, 1, 0);
  SetWindowTextW(controlOf(id::kNameField), L"Колокол");
  std::u16string atLimit = u"https://alerts.example/";
  // The start of the link has 23 characters and each segment 7, so 1167 segments give 23 + 8169 =
  // 8192, exactly the limit.
  for (int i = 0; i < 1167; ++i)
    atLimit += u"виджет/";
  ASSERT_EQ(atLimit.size(), 8192u);
  const std::u16string pasted = atLimit + u"ж";
  // SetWindowTextW is not bound by an edit control's text limit, so the link is inserted in the
  // way pasting does it. The field fills up at 8192 and the last letter is dropped.
  SendMessageW(controlOf(id::kLinkField), EM_REPLACESEL, TRUE,
               reinterpret_cast<LPARAM>(pasted.c_str()));
  EXPECT_EQ(textOf(id::kLinkField), atLimit);
  {
    Dialogs dialogs;
    click(id::kAdd);
    EXPECT_TRUE(dialogs.shown().empty());
  }
  // Each Cyrillic letter takes two bytes in UTF-8, so this string has 23 + 1167 * 13 = 15194
  // bytes. It must still pass the check, which shows that the limit is not one of 8192 bytes.
  const std::string sent = platform::toUtf8(atLimit);
  EXPECT_EQ(calls(), Calls{"addUrl(Колокол|" + sent + "|Side)"});
  EXPECT_EQ(host::checkWidgetLink(sent), "");
  EXPECT_EQ(host::checkWidgetLink(sent + "ж"), "Вставьте полную HTTPS-ссылку виджета для OBS");
}

TEST_F(WindowTest, ClosingHidesTheWindowAndEmptiesOnlyTheLinkField) {
  open(sampleView());
  click(id::kSourcesTab);
  SendMessageW(controlOf(id::kSceneBox), CB_SETCURSEL, 1, 0);
  SetWindowTextW(controlOf(id::kNameField), L"Донаты");
  SetWindowTextW(controlOf(id::kLinkField), L"https://alerts.example/half");
  // Closing as the user does it only hides the window, in contrast to ui::windowClose: the handle
  // is still found, the tray icon stays, and the name and scene are kept for the next time.
  SendMessageW(mainWindow(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(mainWindow());
  EXPECT_FALSE(IsWindowVisible(mainWindow()));
  EXPECT_EQ(textOf(id::kLinkField), u"");
  EXPECT_EQ(textOf(id::kNameField), u"Донаты");
  EXPECT_EQ(SendMessageW(controlOf(id::kSceneBox), CB_GETCURSEL, 0, 0), 1);
  EXPECT_TRUE(trayIconPresent());
}

// A host operation that throws (no data folder) must not unwind through user32 into OBS: the
// window reports it in a "Tallyvane" box and goes on working.
TEST_F(WindowTest, ACommandThatThrowsIsReportedAndTheWindowGoesOn) {
  open(sampleView());
  // Makes the host double throw when a snapshot is asked for, which is the first thing the check
  // needs.
  hostDouble().throwFrom = "view";
  {
    Dialogs dialogs;
    click(id::kCheck);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].caption, u"Tallyvane");
    EXPECT_EQ(dialogs.shown()[0].text,
              u"Не удалось выполнить команду. Попробуйте ещё раз или перезапустите OBS");
  }
  // With the fault gone, the same button must work again, and then an ordinary command too. The
  // check leaves no entry among the calls, so step() is the only one.
  hostDouble().throwFrom.clear();
  {
    Dialogs dialogs;
    click(id::kCheck);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].caption, u"Tallyvane · Проверка перед эфиром");
  }
  click(id::kStart);
  EXPECT_EQ(calls(), Calls{"step()"});
}

TEST_F(WindowTest, ASettingThatCannotBeSavedIsReportedAsSuch) {
  open(sampleView());
  for (const char* failing : {"automatic", "gap"}) {
    hostDouble().throwFrom = failing;
    // Made anew in each turn, so exactly one box is expected for each setting that fails.
    Dialogs dialogs;
    if (std::string(failing) == "automatic") {
      click(id::kAutomatic);
    } else {
      SendMessageW(controlOf(id::kGapBox), CB_SETCURSEL, 3, 0);
      SendMessageW(mainWindow(), WM_COMMAND, MAKEWPARAM(id::kGapBox, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(controlOf(id::kGapBox)));
    }
    ASSERT_EQ(dialogs.shown().size(), 1u) << failing;
    EXPECT_EQ(dialogs.shown()[0].caption, u"Tallyvane");
    EXPECT_EQ(dialogs.shown()[0].text, u"Не удалось сохранить настройки");
  }
  // A throwing operation leaves no entry, so an empty record shows that neither setting was
  // accepted.
  EXPECT_TRUE(calls().empty());
  hostDouble().throwFrom.clear();
  click(id::kAutomatic);
  EXPECT_EQ(calls(), Calls{"automatic(1)"});
}

// --- The tray --------------------------------------------------------------------------------

TEST_F(WindowTest, TheTrayMenuNamesTheModeAndSwitchesIt) {
  host::View view = sampleView();
  view.automatic = true;
  open(view, false);
  // Choosing 0 closes the menu without a command: the texts can be read while the host gets no
  // call and the window stays hidden.
  EXPECT_EQ(trayMenu(0),
            (std::vector<std::u16string>{u"Открыть Tallyvane", u"Пауза после текущего"}));
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(IsWindowVisible(mainWindow()));

  // The second item sends the opposite of the view's mode, so with automatic showing on it asks
  // for automatic(0).
  trayMenu(2);
  EXPECT_EQ(calls(), Calls{"automatic(0)"});

  // The menu's text is made from the view at the moment of opening, so changing the served view is
  // enough to change the item.
  hostDouble().view.automatic = false;
  EXPECT_EQ(trayMenu(0)[1], u"Включить автопоказ");
  trayMenu(1);
  EXPECT_TRUE(IsWindowVisible(mainWindow()));
}

// The tray menu's automatic item reads the view first; when that throws, the tray callback
// reports it like any command.
TEST_F(WindowTest, TheTrayItemThatThrowsIsReported) {
  open(sampleView(), false);
  hostDouble().throwFrom = "view";
  Dialogs dialogs;
  // The error box opens while this call is still running; the Dialogs object made above answers
  // it, or the call would wait for a user.
  trayMenu(2);
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].text,
            u"Не удалось выполнить команду. Попробуйте ещё раз или перезапустите OBS");
  EXPECT_TRUE(calls().empty());
  hostDouble().throwFrom.clear();
  trayMenu(2);
  // The sample is in manual mode, so the working item asks for automatic showing.
  EXPECT_EQ(calls(), Calls{"automatic(1)"});
}

TEST_F(WindowTest, ALeftClickOnTheTrayIconShowsTheWindowRefreshed) {
  open(sampleView(), false);
  // Taken out after the window has filled its list with three rows. Finding two below shows that
  // the click refreshed the window and did not just reveal it.
  hostDouble().view.rows.pop_back();
  SendMessageW(mainWindow(), id::kTrayCallback, id::kTrayIcon, WM_LBUTTONUP);
  EXPECT_TRUE(IsWindowVisible(mainWindow()));
  EXPECT_EQ(listLines(id::kQueueList).size(), 2u);
}

TEST_F(WindowTest, TheTrayIconComesBackWhenExplorerRestarts) {
  open(sampleView(), false);
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = mainWindow();
  data.uID = id::kTrayIcon;
  Shell_NotifyIconW(NIM_DELETE, &data);  // as a new taskbar would have it: no icon
  ASSERT_FALSE(trayIconPresent());
  HWND window = mainWindow();
  // The taskbar broadcasts this registered message when it is created. Registering the same name
  // gives the same number in each program, so it can be sent here directly.
  SendMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(trayIconPresent());
  // Only the icon is added again; the window itself must not be replaced.
  EXPECT_EQ(mainWindow(), window);
}

TEST_F(WindowTest, ClosingForGoodRemovesTheWindowTheTrayIconAndTheClass) {
  open(sampleView());
  HWND window = mainWindow();
  ui::windowClose();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(mainWindow());
  WNDCLASSW found{};
  // The class must be unregistered along with the window. It is looked up under this program's own
  // module, where the window code is linked in.
  EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), L"TallyvaneControl040", &found));
  // And it can be made again.
  ui::windowInit(false);
  EXPECT_TRUE(mainWindow());
}

// --- 150 % scaling ---------------------------------------------------------------------------

// Set as the user's DPI while a second run of this program starts (Wine reads it at a process's
// start), then put back.
class UserDpi {
 public:
  // Notes whether the value existed before overwriting it, so that the destructor can either
  // restore the old number or delete a value that was not there. The key stays open for the
  // object's whole life because both ends use it.
  explicit UserDpi(DWORD dpi) {
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key_, nullptr);
    DWORD size = sizeof previous_;
    had_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr,
                            reinterpret_cast<BYTE*>(&previous_), &size) == ERROR_SUCCESS;
    RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                   sizeof dpi);
  }
  ~UserDpi() {
    if (had_) {
      RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous_),
                     sizeof previous_);
    } else {
      RegDeleteValueW(key_, L"LogPixels");
    }
    RegCloseKey(key_);
  }

 private:
  HKEY key_ = nullptr;
  DWORD previous_ = 0;
  bool had_ = false;
};

TEST(HighDpi, At144DpiTheWindowAndItsLimitsScaleByMulDiv) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The path is quoted because it may contain spaces. The string must be writable too, as
  // CreateProcessW may change its command line buffer.
  std::wstring line = std::wstring(L"\"") + self + L"\" --dpi-child";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  {
    // The setting lasts only for this block. It ends even when the assertion fails, so the user's
    // DPI is put back in each case, and before the long wait for the child.
    UserDpi dpi(144);
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &child));
    // The child has read the DPI once its window exists.
    WaitForInputIdle(child.hProcess, 20000);
    Sleep(500);
  }
  ASSERT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
  // Starts at a value the child does not return, so a failed query cannot pass for success.
  DWORD code = 99;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_EQ(code, 0u) << "the child printed what it measured";
}

}  // namespace

// The second run of the program for the 150 % test: opens the window and checks its sizes.
int highDpiChild() {
  // OBS Studio declares itself aware of the DPI, so the window it hosts sees the real one; an
  // unaware program would be shown 96 and scaled by the system (as Wine 10 does).
  SetProcessDPIAware();
  hostDouble().view = sampleView();
  ui::windowInit(true);
  HWND window = mainWindow();
  HDC dc = GetDC(window);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(window, dc);
  RECT outer{};
  GetWindowRect(window, &outer);
  MINMAXINFO limits{};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  RECT client{};
  GetClientRect(window, &client);
  const RECT check = placeOf(id::kCheck);
  // The client width converted back to 96 dpi units, the measure in which the layout places its
  // controls.
  const int units = ui::mulDiv(client.right, 96, dpi);
  std::printf(
      "dpi %d, outer %ld x %ld, minimum %ld x %ld, check at %ld width %ld (client %d units)\n", dpi,
      outer.right - outer.left, outer.bottom - outer.top, limits.ptMinTrackSize.x,
      limits.ptMinTrackSize.y, check.left, check.right - check.left, units);
  // Each size is the 96 dpi one times 144/96, rounded to the nearest pixel: 655 becomes 982.5 and
  // so 983, and the button's 189 pixels come from 126 units. Its left edge is computed in units
  // first and scaled afterwards, in the order the layout uses.
  const bool ok = dpi == 144 && outer.right - outer.left == 1128 &&
                  outer.bottom - outer.top == 912 && limits.ptMinTrackSize.x == 983 &&
                  limits.ptMinTrackSize.y == 750 && check.right - check.left == 189 &&
                  check.left == ui::mulDiv(units - 142, 144, 96);
  ui::windowClose();
  // The parent reads this as the exit code and takes 0 for success.
  return ok ? 0 : 1;
}

// --- Screenshots for the README ---------------------------------------------------------------

// Writes what the screen shows of the window as a 24-bit BMP.
bool saveWindow(const std::wstring& path) {
  HWND window = mainWindow();
  RECT rect{};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // The picture is copied from the screen and not drawn by the window, so the window must be
  // visible, uncovered and already painted.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as BMP files keep it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  // GDI may still hold the copy in its batch; the flush completes it before the pixels are read
  // directly through bits.
  GdiFlush();
  // BMP rows are padded to a multiple of 4 bytes: a width of 750 needs 2250 bytes and takes 2252.
  const DWORD stride = static_cast<DWORD>((width * 3 + 3) & ~3);
  const DWORD size = stride * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  // The pixels follow directly after the two headers, which are written in this same order below.
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + size;
  bool ok = false;
  if (FILE* out = _wfopen(path.c_str(), L"wb")) {
    ok = std::fwrite(&file, sizeof file, 1, out) == 1 &&
         std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
         std::fwrite(bits, 1, size, out) == size;
    // Closing comes first in the expression so that the file is closed even after a failed write;
    // a failure to close also makes the result false.
    ok = std::fclose(out) == 0 && ok;
  }
  // The bitmap must be taken out of the device context before it can be deleted. Its pixel memory
  // goes with it, so the file has to be written by now.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

// The window as a streamer sees it mid-stream, on each tab, saved into `folder`.
int screenshots(const std::wstring& folder) {
  host::View view;
  view.sources = {source("u-ds", "Coinlark", "Main, Starting soon", true, true),
                  source("u-tb", "TipBox follows", "Main / Alerts", true, true),
                  source("u-goal", "Goal bar", "Main", false)};
  view.sources[0].priority = true;
  view.sources[2].places = "Main";
  view.scenes = {"Main", "Starting soon", "Be right back"};
  vane::Row playing = row(1765872305000000, "u-ds", true);
  playing.length = 7400000;
  vane::Row next = row(1765872309000000, "u-tb", false, true);
  next.recording = false;
  next.length = 5100000;
  vane::Row later = row(1765872311000000, "u-ds");
  later.recording = true;
  later.length = 2300000;
  view.rows = {playing, next, later};
  view.automatic = true;
  // One of the four gaps the box offers, so its second item appears selected in the picture.
  view.gapMs = 1100;
  view.cacheMiB = 38;
  view.freeMiB = 51234;
  view.freeKnown = true;
  hostDouble().view = view;
  ui::windowInit(true);
  SetWindowPos(mainWindow(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  selectItem(id::kQueueList, 1);
  // Gives the window time to paint, as the picture is taken from the screen.
  pump(400);
  bool ok = saveWindow(folder + L"\\window-queue.bmp");
  click(id::kSourcesTab);
  selectItem(id::kSourceList, 0);
  SendMessageW(controlOf(id::kSceneBox), CB_SETCURSEL, 0, 0);
  SetWindowTextW(controlOf(id::kNameField), L"CoinHat");
  SetWindowTextW(controlOf(id::kLinkField), L"https://widgets.example/alerts?token=0");
  pump(400);
  // The save stands on the left of the condition so that the second picture is written even if the
  // first one failed.
  ok = saveWindow(folder + L"\\window-sources.bmp") && ok;
  ui::windowClose();
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  // The special modes are handled before GoogleTest starts. The child of the scaling test must
  // only measure and exit; running the tests in it would start further children.
  if (argc == 2 && std::string(argv[1]) == "--dpi-child")
    return highDpiChild();
  if (argc == 3 && std::string(argv[1]) == "--screenshots") {
    const std::string folder = argv[2];
    return screenshots(std::wstring(folder.begin(), folder.end()));
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
