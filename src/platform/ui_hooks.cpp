/*
 * Keeps one process-wide set of callbacks, built on first use, so calls work during static
 * initialisation too; an unset one means standard error or nothing.
 */
#include "platform/ui_hooks.h"

#include <cstdio>

namespace fw {

namespace {
UiHooks& Hooks() {
  static UiHooks hooks;
  return hooks;
}
}  // namespace

void SetUiHooks(UiHooks hooks) { Hooks() = std::move(hooks); }

void ShowMessage(const std::string& text) {
  if (Hooks().show_message) {
    Hooks().show_message(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

void RestoreDefaultCursor() {
  if (Hooks().restore_cursor) Hooks().restore_cursor();
}

}  // namespace fw
