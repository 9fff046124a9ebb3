#include "editors/ToolWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

#include "common/ProfileFile.h"
#include "common/qt/DialogButtons.h"

namespace quillcast {

// A tool window belongs to its parent, the main window, and stays above that window only: a
// window kept above all others would hide the message boxes and dialogs opened after it.
ToolWindow::ToolWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowCloseButtonHint | Qt::WindowTitleHint) {}

QPoint ToolWindow::Snapped(const QRect& frame, const QRect& screen) {
  QPoint at = frame.topLeft();
  if (std::abs(frame.left() - screen.left()) <= kSnapDistance) at.setX(screen.left());
  if (std::abs(frame.right() - screen.right()) <= kSnapDistance) {
    at.setX(screen.right() - frame.width() + 1);
  }
  if (std::abs(frame.top() - screen.top()) <= kSnapDistance) at.setY(screen.top());
  if (std::abs(frame.bottom() - screen.bottom()) <= kSnapDistance) {
    at.setY(screen.bottom() - frame.height() + 1);
  }
  return at;
}

void ToolWindow::LoadPlacement(const std::string& settings_path, const char* section,
                               const char* prefix,
                               const std::function<QRect(const QRect& screen)>& first_start,
                               bool visible_at_first_start) {
  const ProfileFile settings(settings_path);
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect screen_area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
  setGeometry(ReadPlacement(settings, section, prefix, first_start(screen_area),
                            screen != nullptr ? screen->availableGeometry() : QRect()));
  if (settings.ReadBool(section, "Visible", visible_at_first_start)) show();
}

void ToolWindow::SavePlacement(const std::string& settings_path, const char* section,
                               const char* prefix) const {
  ProfileFile settings(settings_path);
  const QRect bounds = geometry();
  const std::string key = prefix;
  settings.WriteInteger(section, key + "Top", bounds.top());
  settings.WriteInteger(section, key + "Left", bounds.left());
  settings.WriteInteger(section, key + "Width", bounds.width());
  settings.WriteInteger(section, key + "Height", bounds.height());
  settings.WriteBool(section, "Visible", isVisible());
  settings.UpdateFile();
}

void ToolWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (snapping_ || !isVisible() || screen() == nullptr) return;
  const QRect frame = frameGeometry();
  const QPoint at = Snapped(frame, screen()->availableGeometry());
  if (at != frame.topLeft()) {
    snapping_ = true;
    move(at);
    snapping_ = false;
  }
}

}  // namespace quillcast
