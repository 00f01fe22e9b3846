// Framewell: an editor of animated GIF images.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/editor/command_line.h"
#include "app/editor/recovery_file.h"
#include "app/editor/texts.h"
#include "app/qt/qt_main_loop.h"
#include "app/qt/qt_ui_services.h"
#include "app/windows/main_window.h"
#include "app/windows/program_windows.h"
#include "gif/gif_image.h"

namespace {

// The arguments as the system gave them, bytes and all: a file name need not
// be UTF-8, and a name read through a QString would lose the bytes that are
// not. QApplication has taken its own options (-platform, -style...) out of
// argv by now.
std::vector<std::string> Arguments(int argc, char* argv[]) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// The full path of a name, as the Open dialog gives it, made without a
// QString for the same reason.
std::string AbsolutePath(const std::string& file) {
  return std::filesystem::absolute(std::filesystem::path(file)).lexically_normal().string();
}

// Prints what the command line asks for; true when the program ends then.
bool Answer(const fw::EditorCommandLine& line, int& status) {
  switch (line.action) {
    case fw::EditorCommandLine::Action::Help:
      std::fputs(fw::EditorUsageText().c_str(), stdout);
      status = 0;
      return true;
    case fw::EditorCommandLine::Action::Version:
      std::fputs(fw::EditorVersionText().c_str(), stdout);
      status = 0;
      return true;
    case fw::EditorCommandLine::Action::Error:
      std::fputs(fw::EditorCommandLineErrorText(line.error).c_str(), stderr);
      status = fw::kExitCommandLineError;
      return true;
    case fw::EditorCommandLine::Action::Run: break;
  }
  return false;
}

// A termination signal (the session ending, kill) is turned into a byte on
// a pipe, read by the event loop: the handler itself does nothing else, as
// only that is safe in a signal handler.
int g_signal_pipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(g_signal_pipe[1], &byte, 1);
}

void CatchTerminationSignals() {
  if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  // The usage and the version need no window, nor a display to put one on.
  const std::vector<std::string> raw(argv + (argc > 0 ? 1 : 0), argv + argc);
  int status = 0;
  // So is a wrong option: it is reported before the toolkit looks for a
  // display (the toolkit's own options are left out to judge the rest).
  if (Answer(fw::ParseEditorCommandLine(fw::WithoutToolkitOptions(raw)), status)) return status;

  QApplication app(argc, argv);
  // The desktop knows the program as "framewell": the window class docks and
  // task bars match with the desktop entry, and the entry's name. (Message
  // boxes carry the application title of their own.)
  QApplication::setApplicationName(QString::fromUtf8(fw::kDesktopName));
  QGuiApplication::setDesktopFileName(QString::fromUtf8(fw::kDesktopName));
  // Qt's own dialogs and buttons in Russian, as the rest of the program.
  fw::InstallQtRussianTranslations();

  // The toolkit has taken its own options (-platform, -style...) out.
  const fw::EditorCommandLine line = fw::ParseEditorCommandLine(Arguments(argc, argv));
  if (Answer(line, status)) return status;
  std::vector<std::string> files;
  for (const std::string& file : line.files) {
    // Full paths, as the Open dialog gives them (the title shows the path).
    files.push_back(AbsolutePath(file));
  }

  fw::RegisterGifImageFormat();
  fw::QtUiServices services;
  fw::InstallUiHooks(services);
  // The preview's timer hands its ticks to this loop; it outlives the windows.
  fw::QtMainLoop main_loop;
  fw::InstallMainLoop(main_loop, services);

  fw::FramewellWindows windows(services);
  services.SetParentWindow(&windows.Main());
  QObject::connect(&windows.Main(), &fw::MainWindow::Closed, &app, &QApplication::quit);
  // Unsaved work is kept in a recovery file while the program runs; a run
  // that ends without closing its window leaves it for the next start.
  const std::string recovery_folder = fw::RecoveryFolder();
  if (!recovery_folder.empty()) windows.Main().KeepRecoveryIn(recovery_folder);
  CatchTerminationSignals();
  if (g_signal_pipe[0] >= 0) {
    auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&windows, &app] {
      char bytes[16];
      while (::read(g_signal_pipe[0], bytes, sizeof bytes) > 0) {
      }
      // Ended from outside: the work is written to the recovery file, which
      // stays for the next start to offer. exit, not quit: quit would close
      // the window, which asks about the unsaved work nobody is there to
      // answer.
      windows.Main().WriteRecoveryNow();
      QApplication::exit(128 + SIGTERM);
    });
  }
  // As large and where it was when last closed.
  windows.Main().RestorePlace();
  windows.Main().show();
  // The files are taken in once the window is on the screen and the settings
  // (default delay and method) have been read.
  if (!files.empty()) {
    QTimer::singleShot(0, &windows.Main(), [&windows, files] { windows.Main().OpenFiles(files); });
  }
  return app.exec();
}
