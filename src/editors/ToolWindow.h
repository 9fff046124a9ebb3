// A tool window that stays on top of the main window (its parent) and snaps to the screen's
// edges when moved within 20 pixels of them. Message boxes and dialogs open above it.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

namespace quillcast {

class ToolWindow : public QWidget {
  Q_OBJECT

 public:
  explicit ToolWindow(QWidget* parent = nullptr);
  static constexpr int kSnapDistance = 20;
  // Where a window at `frame` lands when it snaps to the edges of `screen`.
  static QPoint Snapped(const QRect& frame, const QRect& screen);

 protected:
  // Places the window as its settings section says (the keys <prefix>Top, <prefix>Left,
  // <prefix>Width and <prefix>Height), kept on the available screen; `first_start` gives the
  // bounds from the screen's geometry when nothing is stored. Shows it when "Visible" says so.
  void LoadPlacement(const std::string& settings_path, const char* section, const char* prefix,
                     const std::function<QRect(const QRect& screen)>& first_start,
                     bool visible_at_first_start);
  // Stores the bounds and "Visible" in the same keys.
  void SavePlacement(const std::string& settings_path, const char* section,
                     const char* prefix) const;
  void moveEvent(QMoveEvent* event) override;

 private:
  bool snapping_ = false;
};

}  // namespace quillcast
