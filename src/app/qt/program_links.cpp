/*
 * Looks for the installed README, falls back to the path set at build time, and turns the result
 * into the file URL used for both links.
 */
#include "app/qt/program_links.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#ifndef FRAMEWELL_SOURCE_README
#define FRAMEWELL_SOURCE_README ""
#endif

namespace fw {

std::string ReadmePath(const std::string& exe_dir) {
  const QString installed =
      QDir(QString::fromStdString(exe_dir)).filePath(QStringLiteral("../share/doc/framewell/README.md"));
  // For /opt/fw/bin the path tested is /opt/fw/bin/../share/doc/framewell/README.md; cleanPath
  // folds it to /opt/fw/share/doc/framewell/README.md.
  if (QFileInfo(installed).isFile()) return QDir::cleanPath(installed).toStdString();
  return FRAMEWELL_SOURCE_README;
}

ProgramLinks Links() {
  const std::string readme = ReadmePath(QCoreApplication::applicationDirPath().toStdString());
  const std::string readme_url = QUrl::fromLocalFile(QString::fromStdString(readme)).toString().toStdString();
  return ProgramLinks{readme_url, "README.md", readme_url};
}

}  // namespace fw
