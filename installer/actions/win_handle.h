// The custom actions' owners of what Windows hands out: the platform's own (an open kernel
// handle, an open registry key, LocalFree and CoTaskMemFree memory), named in this namespace.

#pragma once

#include "platform/win_owners.h"

namespace actions {

using platform::CoTaskMemory;
using platform::Handle;
using platform::LocalMemory;
using platform::RegistryKey;

}  // namespace actions
