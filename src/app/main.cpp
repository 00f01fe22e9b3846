// Framewell: an editor of animated GIF images.
#include <QApplication>

#include "app/app_texts.h"
#include "app/application.h"
#include "app/qt_ui_services.h"
#include "gif/gif_image.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The application title names the taskbar button and every message box.
  QApplication::setApplicationName(QString::fromUtf8(fw::kApplicationTitle));

  fw::RegisterGifImageFormat();
  fw::QtUiServices services;
  fw::InstallUiHooks(services);

  fw::FramewellWindows windows(services);
  services.SetParentWindow(&windows.Form1());
  QObject::connect(&windows.Form1(), &fw::TForm1::Closed, &app, &QApplication::quit);
  windows.Form1().show();
  return app.exec();
}
