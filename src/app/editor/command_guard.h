// How an error that a command does not catch reaches the user.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "app/editor/ui_services.h"

namespace fw {

// Shows the error in the error box (ErrorBoxText of its message, as
// EditorErrorText words it); the silent EAbort shows nothing.
void ShowCommandError(UiServices& ui, std::exception_ptr error);
// The message ShowCommandError shows for the error (without the full stop
// of the error box); empty for EAbort.
std::string ErrorMessageOf(std::exception_ptr error);

// Runs one command of a window to its end. An exception that leaves it ends
// the command at that step (the steps already done keep their effect) and is
// shown by ShowCommandError; nothing escapes into the toolkit's event loop.
void RunCommand(UiServices& ui, const std::function<void()>& command);

}  // namespace fw
