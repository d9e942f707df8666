// The dock's id and title in OBS, and the object name of every widget a user can work, so that
// a test finds each one by name under the dock.

#pragma once

namespace ui::dock {

inline constexpr char kDockId[] = "tallyvane";  // OBS's dock id, also the dock's object name
inline constexpr char kDockTitle[] = "Tallyvane";

namespace name {

inline constexpr char kPanel[] = "tallyvanePanel";
inline constexpr char kTabs[] = "tabs";
inline constexpr char kCheck[] = "checkButton";
inline constexpr char kStatus[] = "statusLine";
inline constexpr char kWarning[] = "warningLine";
inline constexpr char kMessageBox[] = "tallyvaneMessage";

// The queue tab.
inline constexpr char kQueueList[] = "queueList";
inline constexpr char kAutomatic[] = "automaticBox";
inline constexpr char kGapBox[] = "gapBox";
inline constexpr char kStart[] = "startButton";
inline constexpr char kSkip[] = "skipButton";
inline constexpr char kNext[] = "nextButton";
inline constexpr char kPutBack[] = "putBackButton";
inline constexpr char kRemove[] = "removeButton";

// The sources tab and its link form.
inline constexpr char kSourceList[] = "sourceList";
inline constexpr char kConnect[] = "connectButton";
inline constexpr char kReturn[] = "returnButton";
inline constexpr char kPriority[] = "priorityButton";
inline constexpr char kNameField[] = "nameField";
inline constexpr char kLinkField[] = "linkField";
inline constexpr char kSceneBox[] = "sceneBox";
inline constexpr char kAdd[] = "addButton";

}  // namespace name
}  // namespace ui::dock
