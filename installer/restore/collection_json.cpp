#include "installer/restore/collection_json.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace actions {
namespace {

constexpr char kOutputType[] = "tallyvane_output";
constexpr char kBrowserType[] = "browser_source";

// A string member that is absent or not a string reads as empty.
std::string stringMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A boolean member that is absent or not a boolean reads as false.
bool boolMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

void require(bool condition) {
  if (!condition)
    throw std::runtime_error(kMappingError);
}

// An integer member (signed or unsigned) within [0, max]; anything else fails the requirement.
std::uint64_t boundedInteger(const Json& object, const char* key, std::uint64_t max) {
  const auto it = object.find(key);
  require(it != object.end() && it->is_number_integer());
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    require(value <= max);
    return value;
  }
  const auto value = it->get<std::int64_t>();
  require(value >= 0 && static_cast<std::uint64_t>(value) <= max);
  return static_cast<std::uint64_t>(value);
}

// A widget's audio settings before it was connected, as an output source saved them.
struct SavedState {
  bool reroute = false;
  bool shutdown = false;
  bool restart = false;
  std::uint64_t mixers = 0;
  std::uint64_t monitor = 0;

  bool operator==(const SavedState&) const = default;
};

SavedState readSavedState(const Json& settings) {
  require(settings.is_object());
  for (const char* key : {"original_reroute", "original_shutdown", "original_restart"}) {
    const auto it = settings.find(key);
    require(it != settings.end() && it->is_boolean());
  }
  SavedState state;
  state.reroute = boolMember(settings, "original_reroute");
  state.shutdown = boolMember(settings, "original_shutdown");
  state.restart = boolMember(settings, "original_restart");
  state.mixers = boundedInteger(settings, "original_mixers", 4294967295u);
  state.monitor = boundedInteger(settings, "original_monitor", 2);
  return state;
}

// An item's "id" as the key it pairs by. nlohmann compares two integers by their 64 bits
// (signed and unsigned alike), and an integer with a float as doubles; any other "id" never
// equals the integer an output item recorded.
struct ItemKey {
  std::string source;  // resolveItemSource
  bool backup = false;
  bool isFloat = false;
  std::int64_t integer = 0;
  double real = 0;

  auto operator<=>(const ItemKey&) const = default;
};

// The items of one array by what pairs them with an output item's record, so that finding a
// widget item is a lookup, not a walk over the array for every output item.
class ItemIndex {
 public:
  // `shows[i]` is the source item i shows (resolveItemSource).
  ItemIndex(const Json& items, const std::vector<std::string>& shows) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Json& item = items[i];
      const auto id = item.find("id");
      if (id == item.end() || !id->is_number())
        continue;
      ItemKey key{shows[i], boolMember(item, "group_item_backup")};
      if (id->is_number_float()) {
        key.isFloat = true;
        key.real = id->get<double>();
      } else {
        key.integer = integerBits(*id);
      }
      byKey_[key].push_back(i);
    }
  }

  // The items showing `source` with that backup flag whose "id" equals `id` (an integer).
  std::vector<std::size_t> find(const std::string& source, bool backup, const Json& id) const {
    std::vector<std::size_t> found;
    ItemKey key{source, backup};
    key.integer = integerBits(id);
    append(key, found);
    key = ItemKey{source, backup, true};
    key.real = id.is_number_unsigned() ? static_cast<double>(id.get<std::uint64_t>())
                                       : static_cast<double>(id.get<std::int64_t>());
    append(key, found);
    return found;
  }

 private:
  static std::int64_t integerBits(const Json& id) {
    return id.is_number_unsigned() ? static_cast<std::int64_t>(id.get<std::uint64_t>())
                                   : id.get<std::int64_t>();
  }

  void append(const ItemKey& key, std::vector<std::size_t>& found) const {
    const auto entry = byKey_.find(key);
    if (entry != byKey_.end())
      found.insert(found.end(), entry->second.begin(), entry->second.end());
  }

  std::map<ItemKey, std::vector<std::size_t>> byKey_;
};

// Removes the marked elements of `array` in one pass, keeping the order of the rest: each kept
// element moves forward over the gap, as erasing them one by one would leave them.
void eraseMarked(Json& array, const std::vector<bool>& marked) {
  auto& elements = array.get_ref<Json::array_t&>();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (marked[i])
      continue;
    if (kept != i)
      elements[kept] = std::move(elements[i]);
    ++kept;
  }
  elements.resize(kept);
}

}  // namespace

SourceIndex::SourceIndex(Json& document) {
  for (const char* key : {"sources", "groups"}) {
    const auto found = document.find(key);
    if (found == document.end() || !found->is_array())
      continue;
    arrays.push_back(&*found);
    for (Json& source : *found) {
      const std::string uuid = stringMember(source, "uuid");
      if (!uuid.empty() && !byUuid.emplace(uuid, &source).second)
        duplicatedUuids.insert(uuid);
      const std::string name = stringMember(source, "name");
      if (!name.empty() && !names.emplace(name, uuid).second)
        duplicatedNames.insert(name);
      const std::string id = stringMember(source, "id");
      if (id == kOutputType)
        outputs.push_back(&source);
      if (id == "scene" || id == "group") {
        const auto settings = source.find("settings");
        if (settings != source.end() && settings->is_object()) {
          const auto items = settings->find("items");
          if (items != settings->end() && items->is_array())
            itemArrays.push_back(&*items);
        }
      }
    }
  }
}

std::string resolveItemSource(const SourceIndex& index, const Json& item) {
  const std::string uuid = stringMember(item, "source_uuid");
  if (!uuid.empty() && index.byUuid.count(uuid))
    return uuid;
  const std::string name = stringMember(item, "name");
  const auto named = index.names.find(name);
  if (named == index.names.end() || index.duplicatedNames.count(name))
    return {};
  return named->second;
}

bool restoreCollectionJson(Json& document) {
  SourceIndex index(document);
  if (index.outputs.empty())
    return false;

  // Each output source names its widget and the widget's saved audio state; several output
  // sources of one widget must agree on that state.
  std::map<std::string, std::string> widgetOf;  // output uuid -> widget uuid
  std::map<std::string, SavedState> saved;      // widget uuid -> its state
  for (const Json* output : index.outputs) {
    const std::string uuid = stringMember(*output, "uuid");
    const Json& settings = output->at("settings");
    const std::string widget = stringMember(settings, "original_uuid");
    require(!uuid.empty() && !index.duplicatedUuids.count(uuid));
    require(!widget.empty() && !index.duplicatedUuids.count(widget));
    const auto source = index.byUuid.find(widget);
    require(source != index.byUuid.end() && stringMember(*source->second, "id") == kBrowserType);
    const SavedState state = readSavedState(settings);
    const auto [known, fresh] = saved.emplace(widget, state);
    require(fresh || known->second == state);
    widgetOf[uuid] = widget;
  }

  // In every scene and group: the output items go; each one's widget item, found by the id
  // the output item recorded, becomes visible as it was, or goes too when the plugin created
  // the widget. A group member's copy in the parent scene ("group_item_backup") pairs only with
  // the widget's copy there, and may have lost it.
  std::set<std::string> createdWidgets;
  std::set<std::string> referenced;
  for (Json* items : index.itemArrays) {
    std::vector<std::string> shows(items->size());
    for (std::size_t i = 0; i < items->size(); ++i)
      shows[i] = resolveItemSource(index, (*items)[i]);
    std::vector<bool> remove(items->size(), false);
    std::optional<ItemIndex> widgetItems;  // made when the first output item needs it
    for (std::size_t i = 0; i < items->size(); ++i) {
      const Json& item = (*items)[i];
      const auto paired = widgetOf.find(shows[i]);
      if (paired == widgetOf.end())
        continue;
      const std::string& widget = paired->second;
      remove[i] = true;
      const auto privateSettings = item.find("private_settings");
      if (privateSettings == item.end() || !privateSettings->is_object() ||
          !privateSettings->contains("tallyvane_original_item"))
        continue;
      const Json& p = *privateSettings;
      require(p["tallyvane_original_item"].is_number_integer());
      require(p.contains("tallyvane_original_visible") &&
              p["tallyvane_original_visible"].is_boolean());
      require(p.contains("tallyvane_created") && p["tallyvane_created"].is_boolean());

      const bool backup = boolMember(item, "group_item_backup");
      if (!widgetItems)
        widgetItems.emplace(*items, shows);
      const std::vector<std::size_t> matches =
          widgetItems->find(widget, backup, p["tallyvane_original_item"]);
      if (!backup)
        require(matches.size() <= 1);
      if (matches.size() != 1) {
        require(backup);
        continue;
      }
      const std::size_t found = matches.front();
      if (p["tallyvane_created"].get<bool>()) {
        remove[found] = true;
        createdWidgets.insert(widget);
      } else {
        (*items)[found]["visible"] = p["tallyvane_original_visible"].get<bool>();
      }
    }
    for (std::size_t i = 0; i < items->size(); ++i) {
      if (!remove[i])
        referenced.insert(shows[i]);
    }
    eraseMarked(*items, remove);
  }

  // Each widget gets its audio settings back.
  for (const auto& [widget, state] : saved) {
    Json& source = *index.byUuid.at(widget);
    Json& settings = source.at("settings");
    require(settings.is_object());
    settings["reroute_audio"] = state.reroute;
    settings["shutdown"] = state.shutdown;
    settings["restart_when_active"] = state.restart;
    source["mixers"] = state.mixers;
    source["monitoring_type"] = state.monitor;
  }

  // The sources that go: every output source, and every widget the plugin created that no
  // remaining item shows.
  std::set<std::string> gone;
  for (const auto& entry : widgetOf)
    gone.insert(entry.first);
  for (const std::string& widget : createdWidgets) {
    if (!referenced.count(widget))
      gone.insert(widget);
  }

  // A remaining item that resolves to no source but bears the name of a source that goes
  // would, once that source is gone, show whichever source OBS finds by that name, and the
  // widget it stood for would stay hidden: such a collection cannot be restored unambiguously.
  std::set<std::string> goneNames;
  for (const Json* array : index.arrays) {
    for (const Json& source : *array) {
      if (gone.count(stringMember(source, "uuid")))
        goneNames.insert(stringMember(source, "name"));
    }
  }
  goneNames.erase(std::string());
  for (const Json* items : index.itemArrays) {
    for (const Json& item : *items) {
      require(!resolveItemSource(index, item).empty() ||
              !goneNames.count(stringMember(item, "name")));
    }
  }

  for (Json* array : index.arrays) {
    std::vector<bool> remove(array->size(), false);
    for (std::size_t i = 0; i < array->size(); ++i)
      remove[i] = gone.count(stringMember((*array)[i], "uuid")) != 0;
    eraseMarked(*array, remove);
  }
  return true;
}

}  // namespace actions
