// The installer entry points' common ending: 0, or the message sent to Windows Installer as an
// error and 1603.

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "installer/actions/installer_session.h"
#include "installer/restore/failure.h"
#include "installer/restore/messages.h"
#include "tests/installer/support/installer_session.h"
#include "tests/installer/support/wide_failure.h"

namespace actions {
namespace {

using tvtest::message;
using tvtest::utf8;

// Drives runInstallerAction with work that returns, throws a Failure or throws something else, and
// checks both the code handed back and the text the session received. One session serves the whole
// table, so its errors are taken after each run and must not carry over into the next. The
// remaining tests check the escaping of message text and call CheckStopped through the loaded
// actions library.
TEST(RunInstallerAction, ReturnsZeroOrSendsTheMessageAndReturns1603) {
  tvtest::InstallerSession session;
  ASSERT_TRUE(session.ok());
  struct Case {
    const char* name;
    std::function<void()> work;
    UINT result;
    std::wstring sent;  // empty: nothing sent
  };
  const Case cases[] = {
      {"work done", [] {}, 0, L""},
      {"a failure", [] { throw Failure(text::kCloseObs); }, 1603, message(text::kCloseObs)},
      {"a failure with a path", [] { throw Failure(text::kFileBusy, L"C:\\a [b] {c}.json"); }, 1603,
       message(text::kFileBusy, L"C:\\a [b] {c}.json")},
      {"another exception", [] { throw std::runtime_error("x"); }, 1603,
       message(text::kCheckFailed)},
      {"out of memory", [] { throw std::bad_alloc(); }, 1603, message(text::kCheckFailed)},
      {"not even an exception", [] { throw 7; }, 1603, message(text::kCheckFailed)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runInstallerAction(session.handle(), c.work), c.result);
    const std::vector<std::wstring> sent = session.takeErrors();
    if (c.sent.empty()) {
      EXPECT_TRUE(sent.empty());
    } else {
      // Stops the test here when nothing was sent, since sent[0] below needs an element.
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(utf8(sent[0]), utf8(c.sent));
    }
  }
}

TEST(LiteralTemplate, EscapesWhatWindowsInstallerWouldFormat) {
  // Each bracket or brace is wrapped in an escape of its own, so [ becomes [\[] and } becomes
  // [\}], while the backslashes of the path stay as they are.
  EXPECT_EQ(literalTemplate(L"C:\\[ProductName]\\{x}"), L"C:\\[\\[]ProductName[\\]]\\[\\{]x[\\}]");
  EXPECT_EQ(literalTemplate(L"Путь"), L"Путь");
}

TEST(CheckStopped, PassesThroughTheSessionWhileOBSIsClosed) {
  tvtest::ActionsLibrary library;
  tvtest::InstallerSession session;
  ASSERT_TRUE(library.loaded());
  ASSERT_TRUE(session.ok());
  EXPECT_EQ(library.action("CheckStopped")(session.handle()), 0u);
  EXPECT_TRUE(session.takeErrors().empty());
}

}  // namespace
}  // namespace actions
