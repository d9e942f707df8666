// Builds an insertion-ordered JSON document from the parser's events in time linear in the
// text, within the bounds of what OBS writes: nlohmann's own builder looks every new member up
// in its object's member list, so one object of n members costs n²/2 comparisons and a
// collection file of a few megabytes could keep the restore busy for hours.
//
// Members keep their order; a key met twice in one object keeps its first place and takes the
// later value, as nlohmann's builder does. An object of more than kMaxMembers members, or
// nesting deeper than kMaxNesting, is refused before it is built.

#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "installer/restore/collection_json.h"
#include "installer/restore/member_index.h"

namespace actions {

// No object of a collection OBS writes comes near this: OBS keeps a source's settings, its
// hotkeys and every other object as a list that it searches on each lookup, so loading an
// object of 65,536 members would cost OBS itself two billion comparisons. Objects OBS writes
// have tens of members (a source's settings, a scene's items are an array).
inline constexpr std::size_t kMaxMembers = 65536;

// OBS's own reader refuses documents nested deeper than this; deeper ones are not collections.
// Writing and comparing documents recurse, so the limit also keeps them within the stack.
inline constexpr int kMaxNesting = 2048;

class DocumentBuilder {
 public:
  explicit DocumentBuilder(Json& root) : root_(root) {}

  // nlohmann's SAX interface; errors throw.
  bool null();
  bool boolean(bool value);
  bool number_integer(Json::number_integer_t value);
  bool number_unsigned(Json::number_unsigned_t value);
  bool number_float(Json::number_float_t value, const std::string&);
  bool string(std::string& value);
  bool binary(Json::binary_t& value);
  bool start_object(std::size_t);
  bool key(std::string& name);
  bool end_object();
  bool start_array(std::size_t);
  bool end_array();
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error);

 private:
  // One object or array still open; `slot` is where an object's next value goes.
  struct Open {
    Json* value = nullptr;
    std::size_t slot = 0;
    MemberIndex keys;  // an object's members by their keys
  };

  // Puts a value where the innermost open container wants it; returns where it landed.
  Json* place(Json&& value);
  void open(Json&& container);

  Json& root_;
  std::vector<Open> stack_;
};

}  // namespace actions
