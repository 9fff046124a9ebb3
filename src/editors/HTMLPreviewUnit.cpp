#include "editors/HTMLPreviewUnit.h"

#include <QCloseEvent>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "common/Error.h"
#include "common/ProfileFile.h"
#include "common/qt/DialogButtons.h"

namespace quillcast {
namespace {

constexpr char kSection[] = "PreviewForm";

// A page shown from a local file (tmp.html, a feed's HTML) is shown, links and all, but what
// its scripts ask for goes nowhere: no request of a script or plugin to any address, and no
// other local file. Pages from the network behave as they do in any browser.
class LocalPageGuard : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (!info.firstPartyUrl().isLocalFile()) return;
    const auto type = info.resourceType();
    if (type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) return;
    if (info.requestUrl().isLocalFile() || IsActive(type)) info.block(true);
  }

 private:
  // Requests that a script, plugin or worker makes, rather than the page's markup.
  static bool IsActive(QWebEngineUrlRequestInfo::ResourceType type) {
    switch (type) {
      case QWebEngineUrlRequestInfo::ResourceTypeImage:
      case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
      case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
      case QWebEngineUrlRequestInfo::ResourceTypeMedia:
      case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
      case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
        return false;
      default:
        return true;
    }
  }
};

}  // namespace

THTMLPreviewForm::THTMLPreviewForm(std::string settings_path, QWidget* parent)
    : ToolWindow(parent), settings_path_(std::move(settings_path)) {
  setWindowTitle("HTML Preview");
  setObjectName("HTMLPreviewForm");
  resize(326, 278);
  browser_ = new QWebEngineView(this);
  browser_->setObjectName("WebBrowser");
  QWebEngineSettings* web = browser_->page()->settings();
  web->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  web->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  browser_->page()->setUrlRequestInterceptor(new LocalPageGuard(this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  LoadSettings();
}

void THTMLPreviewForm::ShowOnTop() {
  show();
  raise();
  activateWindow();
}

void THTMLPreviewForm::PreviewURL(const QString& location) {
  // The address goes to the browser as the box held it; its reading of it is the browser's.
  const QUrl url = QUrl::fromUserInput(location);
  if (url.isValid()) browser_->setUrl(url);
  ShowOnTop();
}

void THTMLPreviewForm::NavigateAndShow(const QString& path) {
  browser_->setUrl(QUrl::fromLocalFile(path));
  ShowOnTop();
}

void THTMLPreviewForm::LoadSettings() {
  const ProfileFile settings(settings_path_);
  setGeometry(
      ReadPlacement(settings, kSection, "", QRect(0, 72, 326, 278), screen()->availableGeometry()));
  if (settings.ReadBool(kSection, "Visible", false)) show();
}

void THTMLPreviewForm::SaveSettings() {
  ProfileFile settings(settings_path_);
  WritePlacement(settings, kSection, "", *this);
  settings.WriteBool(kSection, "Visible", isVisible());
}

void THTMLPreviewForm::closeEvent(QCloseEvent* event) {
  // Closing the frame only hides the window; the placement is stored while it still shows.
  try {
    SaveSettings();
  } catch (const QuillError&) {
    // The next close or the close-down stores it again.
  }
  event->accept();
}

}  // namespace quillcast
