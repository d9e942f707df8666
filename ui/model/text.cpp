#include "ui/model/text.h"

namespace ui {
namespace {

template <typename Unsigned>
std::u16string digits(Unsigned value) {
  std::u16string reversed;
  do {
    reversed.push_back(static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return {reversed.rbegin(), reversed.rend()};
}

}  // namespace

std::u16string decimal(std::uint64_t value) {
  return digits(value);
}

std::u16string decimal(std::int64_t value) {
  if (value >= 0)
    return digits(static_cast<std::uint64_t>(value));
  // The magnitude in unsigned arithmetic, so that the smallest value has one too.
  return u"-" + digits(0 - static_cast<std::uint64_t>(value));
}

}  // namespace ui
