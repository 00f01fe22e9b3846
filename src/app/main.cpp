// Framewell: an editor of animated GIF images.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/editor/command_line.h"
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

}  // namespace

int main(int argc, char* argv[]) {
  // The usage and the version need no window, nor a display to put one on.
  const std::vector<std::string> raw(argv + (argc > 0 ? 1 : 0), argv + argc);
  int status = 0;
  if (fw::AsksForHelpOrVersion(raw) && Answer(fw::ParseEditorCommandLine(raw), status)) return status;

  QApplication app(argc, argv);
  // The application title names the taskbar button and every message box.
  QApplication::setApplicationName(QString::fromUtf8(fw::kApplicationTitle));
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
  windows.Main().show();
  // The files are taken in once the window is on the screen and the settings
  // (default delay and method) have been read.
  if (!files.empty()) {
    QTimer::singleShot(0, &windows.Main(), [&windows, files] { windows.Main().OpenFiles(files); });
  }
  return app.exec();
}
