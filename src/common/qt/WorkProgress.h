// Long work on the UI thread with a way out: once the work has run for half a second, a modal
// progress dialog with Cancel shows how far it has got, and the windows keep painting.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <cstddef>
#include <memory>

class QWidget;

namespace quillcast {

class WorkProgress {
 public:
  static constexpr int kDelayMs = 500;

  WorkProgress(QWidget* parent, QString label, int delay_ms = kDelayMs);
  ~WorkProgress();
  WorkProgress(const WorkProgress&) = delete;
  WorkProgress& operator=(const WorkProgress&) = delete;

  // Reports `done` of `total`; false once the user has pressed Cancel.
  bool Report(size_t done, size_t total);
  // The dialog, once it shows.
  QProgressDialog* dialog() const { return dialog_; }

 private:
  QWidget* parent_;
  QString label_;
  int delay_ms_;
  QElapsedTimer clock_;
  QPointer<QProgressDialog> dialog_;
};

}  // namespace quillcast
