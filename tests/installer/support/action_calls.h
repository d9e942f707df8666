// A test of actions.dll's exports: the library loaded as Windows Installer loads it, a session
// to call them in, and what each call sent as errors.

#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/installer/support/installer_session.h"
#include "tests/installer/support/wide_failure.h"

namespace tvtest {

// What an export returns when it stops the install (ERROR_INSTALL_FAILURE).
inline constexpr UINT kActionFailed = 1603;

class ActionCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.loaded());
    ASSERT_TRUE(session_.ok());
  }
  // Calls an export in the session; the messages it sent are in errors.
  UINT call(const char* name) {
    const CustomAction action = library_.action(name);
    EXPECT_NE(action, nullptr) << name;
    if (!action)
      return 0;
    const UINT result = action(session_.handle());
    errors = session_.takeErrors();
    return result;
  }
  // Expects the export to stop the install with exactly one message: `text` followed by `path`.
  void expectRefused(const char* name, const char* text, const std::filesystem::path& path = {}) {
    EXPECT_EQ(call(name), kActionFailed);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(utf8(errors[0]), utf8(message(text, path)));
  }

  ActionsLibrary library_;
  InstallerSession session_;
  std::vector<std::wstring> errors;
};

}  // namespace tvtest
