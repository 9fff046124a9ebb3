#include "common/qt/DialogButtons.h"

#include <QWidget>
#include <algorithm>
#include <string>

namespace quillcast {

OkCancel MakeOkCancel(QDialog* dialog, std::function<bool()> on_ok) {
  auto* ok = new QPushButton("&OK", dialog);
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  auto* cancel = new QPushButton("&Cancel", dialog);
  cancel->setObjectName("CancelButton");
  cancel->setAutoDefault(false);
  QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, on_ok = std::move(on_ok)] {
    if (on_ok()) dialog->accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return {ok, cancel};
}

QRect ReadPlacement(const ProfileFile& settings, const char* section, const char* prefix,
                    const QRect& current, const QRect& available) {
  const std::string p = prefix;
  const long long top = settings.ReadInteger(section, p + "Top", current.top());
  const long long left = settings.ReadInteger(section, p + "Left", current.left());
  const long long width = settings.ReadInteger(section, p + "Width", current.width());
  const long long height = settings.ReadInteger(section, p + "Height", current.height());
  return FitPlacement(left, top, width, height, available);
}

QRect FitPlacement(long long left, long long top, long long width, long long height,
                   const QRect& available) {
  if (available.isEmpty()) {
    width = std::clamp<long long>(width, 1, QWIDGETSIZE_MAX);
    height = std::clamp<long long>(height, 1, QWIDGETSIZE_MAX);
    left = std::clamp<long long>(left, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    top = std::clamp<long long>(top, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    width = std::clamp<long long>(width, 1, available.width());
    height = std::clamp<long long>(height, 1, available.height());
    left =
        std::clamp<long long>(left, available.left(), available.left() + available.width() - width);
    top =
        std::clamp<long long>(top, available.top(), available.top() + available.height() - height);
  }
  return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
               static_cast<int>(height));
}

void WritePlacement(ProfileFile& settings, const char* section, const char* prefix,
                    const QWidget& window) {
  const std::string p = prefix;
  const int state = window.isMinimized() ? 1 : window.isMaximized() ? 2 : 0;
  settings.WriteInteger(section, p + "WindowState", state);
  if (state != 0) return;
  const QRect bounds = window.geometry();
  settings.WriteInteger(section, p + "Top", bounds.top());
  settings.WriteInteger(section, p + "Left", bounds.left());
  settings.WriteInteger(section, p + "Width", bounds.width());
  settings.WriteInteger(section, p + "Height", bounds.height());
}

}  // namespace quillcast
