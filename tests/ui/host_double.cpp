#include "tests/ui/host_double.h"

#include <stdexcept>

#include "host/commands.h"

namespace uitest {

HostDouble& hostDouble() {
  static HostDouble instance;
  return instance;
}

namespace {

// Throws for the operation a test named, else records the call.
void record(const std::string& call) {
  const std::string& failing = hostDouble().throwFrom;
  if (!failing.empty() && call.compare(0, failing.size() + 1, failing + "(") == 0)
    throw std::runtime_error("LocalAppData");
  hostDouble().calls.push_back(call);
}

}  // namespace
}  // namespace uitest

namespace host {

using uitest::hostDouble;
using uitest::record;

View view() {
  if (hostDouble().throwFrom == "view")
    throw std::runtime_error("LocalAppData");
  ++hostDouble().views;
  return hostDouble().view;
}

std::string connect(const std::string& uuid) {
  record("connect(" + uuid + ")");
  return hostDouble().connectMessage;
}

std::string restore(const std::string& uuid) {
  record("restore(" + uuid + ")");
  return hostDouble().restoreMessage;
}

std::string addUrl(const std::string& name, const std::string& link, const std::string& scene) {
  record("addUrl(" + name + "|" + link + "|" + scene + ")");
  return hostDouble().addUrlMessage;
}

void setPriority(const std::string& uuid, bool on) {
  record("setPriority(" + uuid + "," + (on ? "1" : "0") + ")");
}

void recover(std::uint64_t id) {
  record("recover(" + std::to_string(id) + ")");
}

void step() {
  record("step()");
}

void next(std::uint64_t id) {
  record("next(" + std::to_string(id) + ")");
}

void skip(std::uint64_t id) {
  record("skip(" + std::to_string(id) + ")");
}

void removeWaiting(std::uint64_t id) {
  record("removeWaiting(" + std::to_string(id) + ")");
}

void automatic(bool on) {
  record(std::string("automatic(") + (on ? "1" : "0") + ")");
}

void gap(std::int64_t ms) {
  record("gap(" + std::to_string(ms) + ")");
}

}  // namespace host
