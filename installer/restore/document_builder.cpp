/*
 * Assembles a JSON tree from parser callbacks by keeping a stack of the containers still open.
 * Each value goes through place(), which appends to the innermost array or fills the slot that the
 * preceding key() chose. A container is placed the same way and then pushed, and its end event
 * pops it. Handlers return true to keep the parser going and refuse input by throwing.
 */
#include "installer/restore/document_builder.h"

#include <cstddef>
#include <stdexcept>
#include <utility>

namespace actions {

Json* DocumentBuilder::place(Json&& value) {
  if (stack_.empty()) {
    root_ = std::move(value);
    return &root_;
  }
  Open& top = stack_.back();
  if (top.value->is_array()) {
    auto& array = top.value->get_ref<Json::array_t&>();
    array.push_back(std::move(value));
    // The address stays good while the element is open, since this array grows again only after
    // that element closes.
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
  // For a missing key this is members.size(), the very position emplace_back fills below. In
  // {"a":1,"b":2,"a":3} the last key yields slot 0, so 3 replaces 1.
  top.slot = top.keys.find(members, name);
  if (top.slot != members.size())
    return true;
  if (members.size() >= kMaxMembers)
    throw std::runtime_error("collection object has too many members");
  members.emplace_back(std::move(name), nullptr);
  // Must follow the append, because the index records the last member's position.
  top.keys.added(members);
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
