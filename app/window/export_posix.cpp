// The export's platform part on Linux: the desktop folder as Qt finds it
// (the file itself is created by app/files).
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "app/window/export.h"
#include "app/window/export_seam.h"

namespace tieba {

namespace export_seam {

bool IsPathSeparator(char c) {
  return c == '/';
}

}  // namespace export_seam

std::string ExportFolder() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  const std::string path = QFile::encodeName(desktop).toStdString();
  struct stat info;
  // Only a desktop that is not there at all sends the file home; one that
  // exists but cannot take it makes the export fail visibly.
  if (!path.empty() && ::stat(path.c_str(), &info) == 0) return path;
  return QFile::encodeName(QDir::homePath()).toStdString();
}

}  // namespace tieba
