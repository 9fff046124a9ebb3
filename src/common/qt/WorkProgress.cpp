#include "common/qt/WorkProgress.h"

#include <QApplication>

#include "common/ResourceStr.h"

namespace quillcast {

WorkProgress::WorkProgress(QWidget* parent, QString label, int delay_ms)
    : parent_(parent), label_(std::move(label)), delay_ms_(delay_ms) {
  clock_.start();
}

WorkProgress::~WorkProgress() { delete dialog_; }

bool WorkProgress::Report(size_t done, size_t total) {
  if (dialog_ == nullptr) {
    if (clock_.elapsed() < delay_ms_) return true;
    dialog_ = new QProgressDialog(label_, QString::fromUtf8(res::kCancelCaption), 0, 1000, parent_);
    dialog_->setWindowTitle(QString::fromUtf8(res::kAppTitle));
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    dialog_->show();
  }
  const auto permille = total == 0 ? 0 : static_cast<int>(done * 1000 / total);
  dialog_->setValue(permille);
  // The dialog is modal: only it takes input while the work goes on.
  QApplication::processEvents();
  return !dialog_->wasCanceled();
}

}  // namespace quillcast
