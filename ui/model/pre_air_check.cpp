// The pre-air check's text, built from a fresh view.

#include "ui/model/pre_air_check.h"

#include <cstddef>

#include "ui/model/text.h"
#include "ui/model/texts.h"

namespace ui {
namespace {

// Composes the check as one multi-line text, with a line for each listed source between the
// storage figures and the closing reminder. Sources past the limit are still counted, and that
// count then decides whether a hint to connect something, a note about the others, or neither
// follows.
constexpr int kListedSources = 10;
// A name is cut by UTF-16 code units, so the cut may fall inside a surrogate pair.
constexpr std::size_t kNameUnits = 42;

void appendSource(std::u16string& text, const host::Source& source) {
  text += u'\n';
  text += widen(source.name).substr(0, kNameUnits);
  text += text::kSeparator;
  if (source.duplicate)
    text += text::kCheckDuplicate;
  // The caller passes an unconnected source only when it is a duplicate, so its line ends after
  // that note.
  if (!source.connected)
    return;
  if (source.outputMissing)
    text += text::kCheckOutputDeleted;
  else if (source.onScene)
    text += text::kCheckOnScene;
  else
    text += text::kCheckOutputHidden;
  if (source.widgetVisible)
    text += text::kCheckHideWidget;
  if (source.widgetAudible)
    text += text::kCheckWidgetSound;
  if (source.noAudioTrack)
    text += text::kCheckNoTrack;
  if (source.muted)
    text += text::kCheckMuted;
}

}  // namespace

std::u16string preAirCheckText(const host::View& view) {
  std::u16string text = text::kCheckCache + decimal(view.cacheMiB) + text::kCheckCacheOf;
  if (view.freeKnown)
    text += text::kCheckFree + decimal(view.freeMiB) + text::kCheckMiB;
  text += u'\n';
  if (!view.message.empty())
    text += widen(view.message) + u'\n';

  int counted = 0;
  for (const host::Source& source : view.sources) {
    if (!source.connected && !source.duplicate)
      continue;
    // Counting goes on past the limit: 12 matching sources write 10 lines and leave 12 here, which
    // brings in the note after the loop.
    if (++counted <= kListedSources)
      appendSource(text, source);
  }
  if (counted == 0)
    text += u'\n' + std::u16string(text::kCheckConnectHint);
  else if (counted > kListedSources)
    text += u'\n' + std::u16string(text::kCheckOthers);

  text += u"\n\n";
  text += text::kCheckClosing;
  return text;
}

}  // namespace ui
