#include "installer/restore/document_builder.h"

#include <cstddef>
#include <stdexcept>
#include <utility>

namespace actions {
namespace {

// Up to this many members an object's keys are compared one by one; a larger object gets a
// hash index of its keys.
constexpr std::size_t kIndexFrom = 16;

}  // namespace

Json* DocumentBuilder::place(Json&& value) {
  if (stack_.empty()) {
    root_ = std::move(value);
    return &root_;
  }
  Open& top = stack_.back();
  if (top.value->is_array()) {
    auto& array = top.value->get_ref<Json::array_t&>();
    array.push_back(std::move(value));
    return &array.back();
  }
  auto& members = top.value->get_ref<Json::object_t&>();
  Json& slot = (members.begin() + static_cast<std::ptrdiff_t>(top.slot))->second;
  slot = std::move(value);
  return &slot;
}

void DocumentBuilder::open(Json&& container) {
  // Counts the containers around the one that opens, as OBS's reader does.
  if (stack_.size() >= static_cast<std::size_t>(kMaxNesting))
    throw std::runtime_error("collection nested too deeply");
  Open entry;
  entry.value = place(std::move(container));
  stack_.push_back(std::move(entry));
}

bool DocumentBuilder::null() {
  place(nullptr);
  return true;
}

bool DocumentBuilder::boolean(bool value) {
  place(value);
  return true;
}

bool DocumentBuilder::number_integer(Json::number_integer_t value) {
  place(value);
  return true;
}

bool DocumentBuilder::number_unsigned(Json::number_unsigned_t value) {
  place(value);
  return true;
}

bool DocumentBuilder::number_float(Json::number_float_t value, const std::string&) {
  place(value);
  return true;
}

bool DocumentBuilder::string(std::string& value) {
  place(std::move(value));
  return true;
}

bool DocumentBuilder::binary(Json::binary_t& value) {
  place(Json::binary(std::move(value)));
  return true;
}

bool DocumentBuilder::start_object(std::size_t) {
  open(Json::object());
  return true;
}

bool DocumentBuilder::key(std::string& name) {
  Open& top = stack_.back();
  auto& members = top.value->get_ref<Json::object_t&>();
  if (members.size() < kIndexFrom) {
    for (auto member = members.begin(); member != members.end(); ++member) {
      if (member->first == name) {
        top.slot = static_cast<std::size_t>(member - members.begin());
        return true;
      }
    }
  } else {
    if (top.keys.empty()) {
      top.keys.reserve(members.size() * 2);
      for (auto member = members.begin(); member != members.end(); ++member)
        top.keys.emplace(member->first, static_cast<std::size_t>(member - members.begin()));
    }
    if (const auto found = top.keys.find(name); found != top.keys.end()) {
      top.slot = found->second;
      return true;
    }
  }
  if (members.size() >= kMaxMembers)
    throw std::runtime_error("collection object has too many members");
  top.slot = members.size();
  if (members.size() >= kIndexFrom)
    top.keys.emplace(name, top.slot);
  members.emplace_back(std::move(name), nullptr);
  return true;
}

bool DocumentBuilder::end_object() {
  stack_.pop_back();
  return true;
}

bool DocumentBuilder::start_array(std::size_t) {
  open(Json::array());
  return true;
}

bool DocumentBuilder::end_array() {
  stack_.pop_back();
  return true;
}

bool DocumentBuilder::parse_error(std::size_t, const std::string&,
                                  const nlohmann::detail::exception& error) {
  throw std::runtime_error(error.what());
}

}  // namespace actions
