// The loaded plugin as a test sees it: the frontend it talks to, the probe's view of its
// control and session, and the files it keeps under this process's data folder.

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/core/collection_key.h"
#include "module/probe.h"
#include "testhost/alert_scene.h"
#include "testhost/frontend.h"
#include "testhost/obs_host.h"
#include "testhost/widget_source.h"

namespace tvtest {

struct SessionState {
  std::int64_t gapMs = 0;
  bool automatic = false;
};

// host::view() as the probe gives it: the JSON of the obs-websocket vendor's GetView, read into
// values. Each source's flags are the names of its true flags in the view's field order,
// separated by spaces.
struct ViewSource {
  std::string uuid, name, places, flags;
};
struct ViewRow {
  std::uint64_t id = 0;
  std::string source;
};
struct ViewState {
  std::vector<ViewSource> sources;
  std::vector<std::string> scenes;
  std::vector<ViewRow> rows;
  bool automatic = false;
  std::string message;
  std::string status;
  std::uint32_t gapMs = 0;
  std::uint64_t cacheMiB = 0;
  std::uint64_t freeMiB = 0;
  bool freeKnown = false;
};

// Reads the vendor's view JSON; a missing field or one of another type throws.
inline ViewState parseView(const std::string& text) {
  const nlohmann::json json = nlohmann::json::parse(text);
  ViewState view;
  static const char* const kFlags[] = {"connected",     "priority",      "onScene",
                                       "duplicate",     "widgetVisible", "noAudioTrack",
                                       "outputMissing", "muted",         "widgetAudible"};
  for (const nlohmann::json& s : json.at("sources")) {
    ViewSource source{s.at("sourceUuid").get<std::string>(),
                      s.at("sourceName").get<std::string>(),
                      s.at("places").get<std::string>(),
                      {}};
    for (const char* flag : kFlags) {
      if (!s.at(flag).get<bool>())
        continue;
      source.flags += source.flags.empty() ? "" : " ";
      source.flags += flag;
    }
    view.sources.push_back(source);
  }
  for (const nlohmann::json& scene : json.at("scenes"))
    view.scenes.push_back(scene.at("name").get<std::string>());
  for (const nlohmann::json& row : json.at("rows"))
    view.rows.push_back(
        {row.at("id").get<std::uint64_t>(), row.at("sourceUuid").get<std::string>()});
  view.automatic = json.at("automatic").get<bool>();
  view.message = json.at("message").get<std::string>();
  view.status = json.at("status").get<std::string>();
  view.gapMs = json.at("gapMs").get<std::uint32_t>();
  view.cacheMiB = json.at("cacheMiB").get<std::uint64_t>();
  view.freeMiB = json.at("freeMiB").get<std::uint64_t>();
  view.freeKnown = json.at("freeKnown").get<bool>();
  return view;
}

class Plugin {
 public:
  // Installs a fresh frontend and the scripted widget's source type (OBS has loaded every
  // module before it loads a collection), then opens and initialises the built module.
  // Without `browser`, OBS runs as without its Browser component: no browser_source type.
  explicit Plugin(bool browser = true)
      : frontend_(&Frontend::install(ObsHost::scratch() / "config")) {
    if (browser)
      registerWidgetSource();
    module_ = ObsHost::loadPlugin();
  }

  Frontend& frontend() { return *frontend_; }
  obs_module_t* module() const { return module_; }

  static std::filesystem::path dataFolder() { return ObsHost::scratch() / "data" / "Tallyvane"; }
  static std::filesystem::path settingsFile() { return dataFolder() / "settings.ini"; }
  static std::filesystem::path queueFolder(const std::string& collection) {
    return dataFolder() / "queue" / host::collectionKey(collection);
  }

  tallyvane_probe_control_state control() const {
    tallyvane_probe_control_state state{};
    probe<tallyvane_probe_control_fn>("tallyvane_probe_control")(&state);
    return state;
  }
  std::string runtimeMessage() const {
    char buffer[1024];
    probe<tallyvane_probe_runtime_message_fn>("tallyvane_probe_runtime_message")(buffer,
                                                                                 sizeof buffer);
    return buffer;
  }
  std::optional<SessionState> session() const {
    SessionState state;
    if (!probe<tallyvane_probe_session_fn>("tallyvane_probe_session")(&state.gapMs,
                                                                      &state.automatic))
      return std::nullopt;
    return state;
  }
  void gap(std::int64_t ms) const { probe<tallyvane_probe_gap_fn>("tallyvane_probe_gap")(ms); }
  void automatic(bool on) const {
    probe<tallyvane_probe_automatic_fn>("tallyvane_probe_automatic")(on);
  }

  std::vector<tallyvane_probe_row> rows() const {
    const auto fn = probe<tallyvane_probe_rows_fn>("tallyvane_probe_rows");
    std::vector<tallyvane_probe_row> rows(64);
    rows.resize(std::min<std::size_t>(fn(rows.data(), rows.size()), rows.size()));
    return rows;
  }
  tallyvane_probe_state state() const {
    tallyvane_probe_state state{};
    probe<tallyvane_probe_session_state_fn>("tallyvane_probe_session_state")(&state);
    return state;
  }
  void command(int which, std::uint64_t id = 0) const {
    probe<tallyvane_probe_command_fn>("tallyvane_probe_command")(which, id);
  }
  void holdFeed(bool hold) const {
    probe<tallyvane_probe_hold_feed_fn>("tallyvane_probe_hold_feed")(hold);
  }
  // host::connect: empty on success, otherwise the message for the user.
  std::string connect(const std::string& uuid) const {
    char buffer[1024];
    probe<tallyvane_probe_connect_fn>("tallyvane_probe_connect")(uuid.c_str(), buffer,
                                                                 sizeof buffer);
    return buffer;
  }

  // host::restore and host::addUrl: empty on success, otherwise the message for the user.
  std::string restore(const std::string& uuid) const {
    char buffer[1024];
    probe<tallyvane_probe_restore_fn>("tallyvane_probe_restore")(uuid.c_str(), buffer,
                                                                 sizeof buffer);
    return buffer;
  }
  std::string addUrl(const std::string& name, const std::string& link,
                     const std::string& scene) const {
    char buffer[1024];
    probe<tallyvane_probe_add_url_fn>("tallyvane_probe_add_url")(
        name.c_str(), link.c_str(), scene.c_str(), buffer, sizeof buffer);
    return buffer;
  }
  void setPriority(const std::string& uuid, bool on) const {
    probe<tallyvane_probe_set_priority_fn>("tallyvane_probe_set_priority")(uuid.c_str(), on);
  }
  void recover(std::uint64_t id) const {
    probe<tallyvane_probe_recover_fn>("tallyvane_probe_recover")(id);
  }

  ViewState view() const {
    const auto fn = probe<tallyvane_probe_view_fn>("tallyvane_probe_view");
    std::string text(4096, '\0');
    for (;;) {
      const std::size_t length = fn(text.data(), text.size());
      if (length < text.size()) {
        text.resize(length);
        break;
      }
      text.assign(length + 1, '\0');
    }
    return parseView(text);
  }

  template <typename Fn>
  static Fn probe(const char* name) {
    Fn fn = ObsHost::probe<Fn>(name);
    if (!fn)
      throw std::runtime_error(std::string("the module has no probe ") + name);
    return fn;
  }

 private:
  Frontend* frontend_;
  obs_module_t* module_ = nullptr;
};

// Builds and connects the widgets of `plans` through the probe (alert_scene.h).
inline void buildConnectedCollection(Plugin& plugin, const std::vector<WidgetPlan>& plans) {
  buildConnectedCollection(plugin.frontend(), plans, [&](obs_source_t* widget) {
    return plugin.connect(obs_source_get_uuid(widget));
  });
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace tvtest
