// The module's face towards OBS: the entry points OBS's module loader looks up, the hooks the
// module installs when loaded, its reaction to the frontend's events, and unloading.
//
// Nothing queue-related happens at load: the collection session opens when the frontend
// reports a loaded collection and closes when the collection goes away or OBS exits.

#include <obs-frontend-api.h>
#include <obs-module.h>

#include "host/capture/output_source.h"
#include "host/core/messages.h"
#include "host/remote/vendor.h"
#include "host/session.h"
#include "host/settings.h"
#include "module/control.h"

static_assert(LIBOBS_API_VER == 0x1E020003, "built against the libobs 30.2.3 API");

// The entry points are the module's only exports. libobs's headers mark them for export only
// with MSVC; mingw needs dllexport spelled out, which also keeps it from exporting the rest.
#ifdef _WIN32
#define TALLYVANE_ENTRY extern "C" __declspec(dllexport)
#else
#define TALLYVANE_ENTRY MODULE_EXPORT
#endif

namespace {

obs_module_t* modulePointer = nullptr;

// Set when OBS announces that it exits; while set, no session is opened or migrated. Touched
// only on OBS's user-interface thread.
bool exiting = false;

void openControl() {
  bool first = true;
  try {
    first = host::readSetting("first");
  } catch (const std::exception&) {  // no data folder: treat it as a first start
  }
  entry::controlInit(first);
}

void handleEvent(obs_frontend_event event) {
  switch (event) {
    case OBS_FRONTEND_EVENT_EXIT:
    case OBS_FRONTEND_EVENT_SCRIPTING_SHUTDOWN:
      exiting = true;
      host::remoteStop();  // while obs-websocket is still loaded
      entry::controlClose();
      host::stopRuntime();
      break;
    case OBS_FRONTEND_EVENT_SCENE_COLLECTION_CLEANUP:
    case OBS_FRONTEND_EVENT_SCENE_COLLECTION_CHANGING:
      host::stopRuntime();
      break;
    case OBS_FRONTEND_EVENT_SCENE_COLLECTION_CHANGED:
      if (!exiting)
        host::startRuntime();
      break;
    case OBS_FRONTEND_EVENT_FINISHED_LOADING:
      if (exiting)
        break;
      host::startRuntime();
      openControl();
      if (const auto run = host::currentRun())
        host::saveSettings(run->queue().automatic());
      break;
    case OBS_FRONTEND_EVENT_SCENE_COLLECTION_RENAMED:
      if (!exiting)
        host::migrateRenamedCollection();
      break;
    default:
      break;
  }
}

// Runs on OBS's user-interface thread. Nothing may escape into OBS's C code: a failure the
// handlers did not turn into a message ends here.
void onFrontendEvent(obs_frontend_event event, void*) {
  try {
    handleEvent(event);
  } catch (...) {
  }
}

void onToolsMenu(void*) {
  entry::controlShow();
}

}  // namespace

TALLYVANE_ENTRY void obs_module_set_pointer(obs_module_t* module) {
  modulePointer = module;
}

TALLYVANE_ENTRY obs_module_t* obs_current_module(void) {
  return modulePointer;
}

TALLYVANE_ENTRY uint32_t obs_module_ver(void) {
  return LIBOBS_API_VER;
}

TALLYVANE_ENTRY const char* obs_module_name(void) {
  return host::text::kModuleName;
}

TALLYVANE_ENTRY const char* obs_module_description(void) {
  return host::text::kModuleDescription;
}

TALLYVANE_ENTRY const char* obs_module_author(void) {
  return host::text::kModuleAuthor;
}

TALLYVANE_ENTRY bool obs_module_load(void) {
  obs_register_source_s(&host::outputSourceInfo(), sizeof(obs_source_info));
  obs_add_main_render_callback(host::onMainRender, nullptr);
  obs_frontend_add_event_callback(onFrontendEvent, nullptr);
  obs_frontend_add_tools_menu_item(host::text::kToolsMenuItem, onToolsMenu, nullptr);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
  blog(LOG_INFO, host::text::kLoadLogLine);  // the text is the format: it has no arguments
#pragma GCC diagnostic pop
  return true;
}

// Once every module is loaded: obs-websocket, if present, now takes the vendor.
TALLYVANE_ENTRY void obs_module_post_load(void) {
  host::remoteStart();
}

TALLYVANE_ENTRY void obs_module_unload(void) {
  // After EXIT the frontend has dropped every callback and may already be gone (OBS resets
  // its API before unloading modules): calling it then only logs an error.
  if (!exiting)
    obs_frontend_remove_event_callback(onFrontendEvent, nullptr);
  obs_remove_main_render_callback(host::onMainRender, nullptr);
  host::remoteStop();
  entry::controlClose();
  host::stopRuntime();
}
