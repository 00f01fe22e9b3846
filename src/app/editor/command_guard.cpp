/*
 * Picks the words for a caught exception by rethrowing it into an ordered list of handlers.
 * RunCommand catches whatever a command throws and hands it to ShowCommandError, while
 * ErrorMessageOf walks the same list but returns the text, so the two lists must stay in step.
 */
#include "app/editor/command_guard.h"

#include <new>

#include "app/editor/error_text.h"
#include "platform/errors.h"
#include "platform/ui_hooks.h"

namespace fw {

void ShowCommandError(UiServices& ui, std::exception_ptr error) {
  // Rethrowing a null exception_ptr is undefined, so "no error" has to leave here.
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    // Silent by definition.
  } catch (const Exception& e) {
    ui.ShowError(ErrorBoxText(EditorErrorText(e.Message())));
  } catch (const std::bad_alloc&) {
    ui.ShowError(ErrorBoxText("Out of memory"));
  } catch (const std::exception& e) {
    ui.ShowError(ErrorBoxText(e.what()));
  } catch (...) {
    ui.ShowError(ErrorBoxText("Unknown error"));
  }
}

std::string ErrorMessageOf(std::exception_ptr error) {
  if (!error) return {};
  try {
    // Handlers are tried in order: std::bad_alloc must precede its base std::exception, or its own
    // text would never be chosen.
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    return {};
  } catch (const Exception& e) {
    return EditorErrorText(e.Message());
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

void RunCommand(UiServices& ui, const std::function<void()>& command) {
  try {
    command();
  } catch (...) {
    ShowCommandError(ui, std::current_exception());
  }
}

void InstallUiHooks(UiServices& services) {
  UiHooks hooks;
  // Both hooks hold `services` by reference, so it must outlive them.
  hooks.show_message = [&services](const std::string& text) { services.ShowMessage(text); };
  hooks.restore_cursor = [&services] { services.SetBusyCursor(false); };
  SetUiHooks(std::move(hooks));
}

}  // namespace fw
