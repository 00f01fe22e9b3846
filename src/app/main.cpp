// Framewell: an editor of animated GIF images.
#include <QApplication>

#include "app/app_texts.h"
#include "app/application.h"
#include "app/qt_main_loop.h"
#include "app/qt_ui_services.h"
#include "gif/gif_image.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The application title names the taskbar button and every message box.
  QApplication::setApplicationName(QString::fromUtf8(fw::kApplicationTitle));

  fw::RegisterGifImageFormat();
  fw::QtUiServices services;
  fw::InstallUiHooks(services);
  // The preview's timer hands its ticks to this loop; it outlives the windows.
  fw::QtMainLoop main_loop;
  fw::InstallMainLoop(main_loop, services);

  fw::FramewellWindows windows(services);
  services.SetParentWindow(&windows.Form1());
  QObject::connect(&windows.Form1(), &fw::TForm1::Closed, &app, &QApplication::quit);
  windows.Form1().show();
  return app.exec();
}
