// The Windows tree's shell: the control window of ui/win32.

#include "module/control.h"
#include "ui/win32/window.h"

namespace entry {

void controlInit(bool show) {
  ui::windowInit(show);
}

void controlShow() {
  ui::windowShow();
}

void controlClose() {
  ui::windowClose();
}

}  // namespace entry
