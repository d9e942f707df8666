// Expecting a Failure of the custom actions with its exact UTF-16 message.

#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "installer/restore/failure.h"
#include "platform/utf16.h"

namespace tvtest {

// The message Windows shows for a text of messages.h followed by `path`.
inline std::wstring message(const char* text, const std::filesystem::path& path = {}) {
  return platform::toWide(text) + path.native();
}

inline std::string utf8(const std::wstring& wide) {
  return platform::fromWide(wide);
}

// Expects `fn` to throw a Failure whose message is exactly `text` followed by `path`.
template <typename Fn>
void expectWideFailure(Fn fn, const char* text, const std::filesystem::path& path = {}) {
  try {
    fn();
    ADD_FAILURE() << "no failure, expected \"" << text << "\"";
  } catch (const actions::Failure& failure) {
    EXPECT_EQ(utf8(failure.message()), utf8(message(text, path)));
  }
}

}  // namespace tvtest
