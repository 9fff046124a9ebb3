#include "transfer/TransferProgress.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <thread>

namespace quillcast {

TransferResult RunWithProgress(QWidget* parent,
                               const std::function<TransferResult(const TransferProgress&)>& job) {
  std::atomic<bool> cancelled{false};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<bool> finished{false};
  TransferResult result;
  QProgressDialog progress("Transferring...", "Cancel", 0, 0, parent);
  progress.setWindowTitle("Transfer");
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setMinimumDuration(0);
  progress.show();
  QEventLoop loop;
  std::thread worker([&] {
    result = job([&](std::uint64_t done) {
      bytes = done;
      return !cancelled.load();
    });
    finished = true;
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
    progress.setLabelText(QString("Transferring... %1 bytes").arg(bytes.load()));
  });
  QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] { cancelled = true; });
  tick.start(100);
  if (!finished) loop.exec();
  worker.join();
  if (cancelled) result = {false, "Cancelled."};
  return result;
}

TProxyDesc SystemProxyForUrl(const std::string& url, bool& use_proxy) {
  const bool https =
      url.size() >= 8 && (url.compare(0, 8, "https://") == 0 || url.compare(0, 8, "HTTPS://") == 0);
  return SystemProxyFor(https ? "HTTPS" : "HTTP", HostOfUrl(url), use_proxy);
}

}  // namespace quillcast
