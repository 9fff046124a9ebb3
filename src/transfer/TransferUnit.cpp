#include "transfer/TransferUnit.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "common/ResourceStr.h"
#include "common/qt/ErrorGuard.h"
#include "common/qt/QtText.h"
#include "transfer/FTPSettingsUnit.h"

namespace quillcast {
namespace {

// Site names sort alphabetically without regard to letter case.
class SiteItem : public QListWidgetItem {
 public:
  using QListWidgetItem::QListWidgetItem;
  bool operator<(const QListWidgetItem& other) const override {
    const int order = text().compare(other.text(), Qt::CaseInsensitive);
    return order != 0 ? order < 0 : text() < other.text();
  }
};

// A dialog with a fixed border: no resizing and no maximise box.
void FixBorder(QWidget* window) {
  window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

QString Selected(const QListWidget* list) {
  const QListWidgetItem* item = list->currentItem();
  return item != nullptr && item->isSelected() ? item->text() : QString();
}

}  // namespace

TTransferForm::TTransferForm(Use use, AppPaths paths, Prompts& prompts, TInternetDM& internet,
                             QWidget* parent)
    : QDialog(parent), use_(use), paths_(std::move(paths)), prompts_(prompts), internet_(internet) {
  setWindowTitle("Transfer");
  setObjectName("TransferForm");
  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl");
  ftp_sites_ = new QListWidget;
  ftp_sites_->setObjectName("FTPSitesLB");
  ftp_sites_->setSortingEnabled(true);
  http_sites_ = new QListWidget;
  http_sites_->setObjectName("HTTPSitesLB");
  http_sites_->setSortingEnabled(true);
  pages_->addTab(ftp_sites_, "FTP Sites");
  pages_->addTab(http_sites_, "HTTP Sites");
  pages_->setMinimumSize(217, 201);

  auto* add = new QPushButton("&Add", this);
  auto* edit = new QPushButton("&Edit", this);
  auto* remove = new QPushButton("&Remove", this);
  add->setObjectName("AddButton");
  edit->setObjectName("EditButton");
  remove->setObjectName("RemoveButton");
  transfer_button_ = new QPushButton(use == Use::kDownload ? "&Download" : "&Upload", this);
  transfer_button_->setObjectName("TransferButton");
  auto* close = new QPushButton("&Close", this);
  close->setObjectName("CancelButton");
  for (QPushButton* button : {add, edit, remove, close}) button->setAutoDefault(false);
  transfer_button_->setDefault(use != Use::kManage);
  transfer_button_->setVisible(use != Use::kManage);

  // Each button runs inside the error guard: reading a site or a transfer may raise.
  const auto guarded = [this](void (TTransferForm::*handler)()) {
    return [this, handler] { Guarded(prompts_, [this, handler] { (this->*handler)(); }); };
  };
  connect(add, &QPushButton::clicked, this, guarded(&TTransferForm::AddButtonClick));
  connect(edit, &QPushButton::clicked, this, guarded(&TTransferForm::EditButtonClick));
  connect(remove, &QPushButton::clicked, this, guarded(&TTransferForm::RemoveButtonClick));
  connect(transfer_button_, &QPushButton::clicked, this,
          guarded(&TTransferForm::TransferButtonClick));
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // A double click anywhere on a list, on a site or below the last one, acts as the button.
  ftp_sites_->viewport()->installEventFilter(this);
  http_sites_->viewport()->installEventFilter(this);

  auto* side = new QVBoxLayout;
  side->addWidget(add);
  side->addWidget(edit);
  side->addWidget(remove);
  side->addStretch();
  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(transfer_button_);
  bottom->addWidget(close);
  auto* layout = new QGridLayout(this);
  layout->addWidget(pages_, 0, 0);
  layout->addLayout(side, 0, 1);
  layout->addWidget(rule, 1, 0, 1, 2);
  layout->addLayout(bottom, 2, 0, 1, 2);

  layout->setSizeConstraint(QLayout::SetFixedSize);
  FixBorder(this);

  if (use == Use::kUpload) pages_->setTabVisible(1, false);
  if (use == Use::kDownload) pages_->setCurrentIndex(1);
  LoadFTPSites();
  LoadHTTPSites();
}

void TTransferForm::LoadFTPSites() {
  ftp_sites_->clear();
  for (const std::string& name : FtpSitesFile(paths_.FtpSitesFile()).ReadSections()) {
    ftp_sites_->addItem(new SiteItem(Q(name)));
  }
  ftp_sites_->setCurrentItem(nullptr);
}

void TTransferForm::LoadHTTPSites() {
  http_sites_->clear();
  for (const std::string& name : HttpSitesFile(paths_.HttpSitesFile()).ReadSections()) {
    http_sites_->addItem(new SiteItem(Q(name)));
  }
  http_sites_->setCurrentItem(nullptr);
}

namespace {

QStringList Names(const QListWidget* list) {
  QStringList names;
  for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
  return names;
}

// After the list is filled again, the site just added or renamed is the selected one, or else
// the one selected before, so that Transfer and Enter act on the site the user just saved.
void SelectSavedSite(QListWidget* list, const QStringList& before, const QString& selected) {
  QString pick = selected;
  for (const QString& name : Names(list)) {
    if (!before.contains(name)) pick = name;
  }
  if (pick.isEmpty()) return;
  const auto found = list->findItems(pick, Qt::MatchExactly);
  if (!found.isEmpty()) list->setCurrentItem(found.front());
}

}  // namespace

void TTransferForm::AddButtonClick() {
  QListWidget* list = OnFTPPage() ? ftp_sites_ : http_sites_;
  const QStringList before = Names(list);
  if (OnFTPPage()) {
    EditFTPSite(paths_.FtpSitesFile(), res::kNewFTPSite, prompts_, this);
    LoadFTPSites();
  } else {
    EditHTTPSite(paths_.HttpSitesFile(), res::kNewHTTPSite, prompts_, this);
    LoadHTTPSites();
  }
  SelectSavedSite(list, before, QString());
}

void TTransferForm::EditButtonClick() {
  QListWidget* list = OnFTPPage() ? ftp_sites_ : http_sites_;
  const QString name = Selected(list);
  if (name.isNull()) return;
  const QStringList before = Names(list);
  if (OnFTPPage()) {
    EditFTPSite(paths_.FtpSitesFile(), name, prompts_, this);
    LoadFTPSites();
  } else {
    EditHTTPSite(paths_.HttpSitesFile(), name, prompts_, this);
    LoadHTTPSites();
  }
  SelectSavedSite(list, before, name);
}

void TTransferForm::RemoveButtonClick() {
  const bool ftp = OnFTPPage();
  const QString name = Selected(ftp ? ftp_sites_ : http_sites_);
  if (name.isNull()) return;
  if (!prompts_.Confirm(QString(ftp ? res::kDeleteFTPSite : res::kDeleteHTTPSite).arg(name)))
    return;
  Guarded(prompts_, [&] {
    if (ftp) {
      DeleteFTPSite(paths_.FtpSitesFile(), name);
    } else {
      DeleteHTTPSite(paths_.HttpSitesFile(), name);
    }
  });
  ftp ? LoadFTPSites() : LoadHTTPSites();
}

TTransferForm::FTPSiteData TTransferForm::ReadFTPSite(const QString& name) const {
  const FTPSite stored = ReadFTPSiteRecord(FtpSitesFile(paths_.FtpSitesFile()), S(name));
  FTPSiteData data;
  data.site = {stored.host, stored.username, stored.password, stored.port, stored.passive};
  data.proxy =
      SystemProxyFor("FTP",
                     HostOfUrl(stored.host.find("://") == std::string::npos ? "ftp://" + stored.host
                                                                            : stored.host),
                     data.use_proxy);
  data.path = SplitRemotePath(stored.filename);
  return data;
}

TTransferForm::HTTPSiteData TTransferForm::ReadHTTPSite(const QString& name) const {
  HTTPSiteData data;
  data.url = ReadHTTPSiteURL(HttpSitesFile(paths_.HttpSitesFile()), S(name));
  const bool https = Q(data.url).startsWith("https://", Qt::CaseInsensitive);
  data.proxy = SystemProxyFor(https ? "HTTPS" : "HTTP", HostOfUrl(data.url), data.use_proxy);
  return data;
}

TransferResult TTransferForm::Run(
    const std::function<TransferResult(const TransferProgress&)>& job) {
  transferring_ = true;
  std::atomic<bool> cancelled{false};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<bool> finished{false};
  TransferResult result;
  // Up from the first moment, in front of the sites dialog and holding all input until the
  // transfer ends; its Cancel or close box ends the transfer.
  QProgressDialog progress(QString(res::kTransferredBytes).arg(0), QString(), 0, 0, this);
  progress.setObjectName("TransferProgress");
  // Enter, pressed again by a user waiting for the transfer, does not cancel it.
  auto* cancel = new QPushButton("Cancel", &progress);
  cancel->setAutoDefault(false);
  progress.setCancelButton(cancel);
  progress.setWindowTitle("Transfer");
  FixBorder(&progress);
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setMinimumDuration(0);
  progress.setFixedSize(progress.sizeHint().expandedTo(QSize(300, 0)));
  progress.show();
  progress.raise();
  progress.activateWindow();
  QEventLoop loop;
  internet_.SetHostKeyQuestion([this](const std::string& host, const std::string& fingerprint) {
    bool trusted = false;
    QMetaObject::invokeMethod(
        this, [&] { trusted = TrustHostKey(host, fingerprint); }, Qt::BlockingQueuedConnection);
    return trusted;
  });
  std::thread worker([&] {
    result = job([&](std::uint64_t done) {
      bytes = done;
      return !cancelled.load();
    });
    finished = true;
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  QTimer tick;
  connect(&tick, &QTimer::timeout, &progress,
          [&] { progress.setLabelText(QString(res::kTransferredBytes).arg(bytes.load())); });
  connect(&progress, &QProgressDialog::canceled, &progress, [&] { cancelled = true; });
  tick.start(100);
  if (!finished) loop.exec();
  worker.join();
  internet_.SetHostKeyQuestion({});
  transferring_ = false;
  if (cancelled) result = {false, "Cancelled."};
  return result;
}

bool TTransferForm::TrustHostKey(const std::string& host, const std::string& fingerprint) {
  return prompts_.Confirm(
      QString(res::kTrustHostKey).arg(Q(host), Q(fingerprint), Q(internet_.KnownHostsFile())));
}

void TTransferForm::Report(const TransferResult& result, bool upload) {
  QApplication::processEvents();
  if (result.ok) {
    prompts_.ShowMessage(Prompts::Kind::kInformation, upload ? res::kUploaded : res::kDownloaded);
    Succeeded = true;
  } else {
    // The message stays the same; the cause tells a wrong password from a refused connection.
    prompts_.ShowMessageWithDetails(
        Prompts::Kind::kError, upload ? res::kNotUploaded : res::kNotDownloaded, Q(result.detail));
  }
}

void TTransferForm::TransferButtonClick() {
  if (use_ == Use::kManage || transferring_) return;
  if (OnFTPPage()) {
    const QString name = Selected(ftp_sites_);
    if (name.isNull()) {
      prompts_.ShowMessage(Prompts::Kind::kWarning, res::kSelectFTPSite);
      return;
    }
    const FTPSiteData data = ReadFTPSite(name);
    const bool upload = use_ == Use::kUpload;
    std::string text = FeedText;
    const TransferResult result = Run([&](const TransferProgress& progress) {
      return upload ? internet_.FTPUpload(data.site, data.proxy, text, data.path.file_name,
                                          data.path.directory, data.use_proxy, progress)
                    : internet_.FTPDownload(data.site, data.proxy, text, data.path.file_name,
                                            data.path.directory, data.use_proxy, progress);
    });
    if (result && !upload) FeedText = std::move(text);
    Report(result, upload);
  } else {
    const QString name = Selected(http_sites_);
    if (name.isNull()) {
      prompts_.ShowMessage(Prompts::Kind::kWarning, res::kSelectHTTPSite);
      return;
    }
    const HTTPSiteData data = ReadHTTPSite(name);
    std::string text = FeedText;
    const TransferResult result = Run([&](const TransferProgress& progress) {
      return internet_.HTTPDownload(data.proxy, data.url, text, data.use_proxy, progress);
    });
    if (result) FeedText = std::move(text);
    Report(result, false);
  }
  if (Succeeded) accept();
}

void TTransferForm::reject() {
  if (!transferring_) QDialog::reject();
}

bool TTransferForm::eventFilter(QObject* watched, QEvent* event) {
  const bool list = watched == ftp_sites_->viewport() || watched == http_sites_->viewport();
  if (!list) return QDialog::eventFilter(watched, event);
  auto* view = watched == ftp_sites_->viewport() ? ftp_sites_ : http_sites_;
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      Guarded(prompts_, [this] { TransferButtonClick(); });
      return true;
    }
  } else if (event->type() == QEvent::MouseButtonPress) {
    // A press below the last site keeps the selection, for the double click that may follow.
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (!view->indexAt(at).isValid()) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TTransferForm::keyPressEvent(QKeyEvent* event) {
  // Enter on a list transfers with the selected site, as the Transfer button does.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (ftp_sites_->hasFocus() || http_sites_->hasFocus())) {
    if (use_ != Use::kManage) TransferButtonClick();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace quillcast
