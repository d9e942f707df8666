// Collection documents and folders for the restore's tests: the fixture documents, a folder's
// files as bytes, and the files of a restore run (".tallyvane-" in the name).

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "installer/restore/collection_file.h"
#include "installer/restore/collection_json.h"
#include "installer/restore/failure.h"

namespace tvtest {

namespace fs = std::filesystem;

// tests/fixtures/collections of the source tree: hand-made documents in handmade/, documents
// that libobs wrote beside them. A fixture whose name starts with "refused-" is one that the
// restore must refuse; every other one restores (or holds no output source).
inline fs::path collectionFixtures() {
#ifdef _WIN32
  // ctest starts the program under Wine with the host's path: Z: is the host root.
  return fs::path(std::string("Z:") + TALLYVANE_COLLECTION_FIXTURES);
#else
  return fs::path(TALLYVANE_COLLECTION_FIXTURES);
#endif
}

inline fs::path handmade(const std::string& name) {
  return collectionFixtures() / "handmade" / name;
}

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline actions::Json loadFixture(const std::string& name) {
  return actions::parseCollection(readFile(handmade(name)));
}

// Every entry of a folder (not recursive) by name, with the bytes of each file ("<folder>" for
// a folder).
using FolderState = std::map<std::string, std::string>;

inline std::string nameOf(const fs::path& path) {
  return actions::displayPath(path.filename());
}

inline FolderState folderState(const fs::path& folder) {
  FolderState state;
  for (const auto& entry : fs::directory_iterator(folder)) {
    state[nameOf(entry.path())] =
        entry.is_directory() ? std::string("<folder>") : readFile(entry.path());
  }
  return state;
}

// The names in `folder` that a restore run made: temporary files and backups.
inline std::vector<std::string> runFiles(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = nameOf(entry.path());
    if (name.find(".tallyvane-") != std::string::npos)
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What restoring `text` must give, computed from the document.
inline std::string restoredText(const std::string& text) {
  actions::Json document = actions::parseCollection(text);
  EXPECT_TRUE(actions::restoreCollectionJson(document));
  return actions::collectionText(document);
}

// Expects `fn` to throw a Failure with exactly this text and path.
template <typename Fn>
void expectFailure(Fn fn, const char* text, const fs::path& path) {
  try {
    fn();
    ADD_FAILURE() << "no failure, expected \"" << text << "\"";
  } catch (const actions::Failure& failure) {
    EXPECT_EQ(failure.text(), text);
    EXPECT_EQ(failure.path(), path);
    EXPECT_EQ(std::string(failure.what()), text + actions::displayPath(path));
  }
}

}  // namespace tvtest
