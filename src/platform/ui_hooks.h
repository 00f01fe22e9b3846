// The few user-interface services the Qt-free core needs: a message box and
// the mouse cursor. The application installs real ones; by default a
// message is recorded and written to standard error, and the cursor calls do
// nothing.
#pragma once

#include <functional>
#include <string>

namespace fw {

struct UiHooks {
  // An information message box with a single OK button.
  std::function<void(const std::string& text)> show_message;
  // Sets the mouse cursor back to the default one.
  std::function<void()> restore_cursor;
};

void SetUiHooks(UiHooks hooks);
void ShowMessage(const std::string& text);
void RestoreDefaultCursor();

}  // namespace fw
