#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>

#include "common/ResourceStr.h"
#include "support/ServerProcess.h"
#include "support/SshServer.h"
#include "transfer/FTPSettingsUnit.h"
#include "transfer/SiteLists.h"
#include "transfer/TransferService.h"
#include "transfer/TransferUnit.h"
#include "ui/UiFixture.h"

namespace quillcast {
namespace {

using testing::FreePort;
using testing::ReadFile;
using testing::ServerProcess;
using testing::WaitForPort;
using testing::WriteFile;

class SiteDialogsTest : public testing::MainWindowFixture {
 protected:
  std::string Ftp() const { return paths_.FtpSitesFile(); }
  std::string Http() const { return paths_.HttpSitesFile(); }
  QString Exists(const char* name) { return QString(res::kFTPSiteExists).arg(name); }
};

TEST_F(SiteDialogsTest, AddingOverANameInOtherCaseAsksAndKeepsTheStoredSpelling) {
  WriteFile(Ftp(), "[Home]\nHost=old\n");
  TFTPSettingsForm form(Ftp(), prompts_);
  form.SiteName = res::kNewFTPSite;
  form.LoadSite();
  form.site_edit()->setText("home");
  form.host_edit()->setText("new.example");
  prompts_.confirmations = {false};
  EXPECT_FALSE(form.SaveSite());
  EXPECT_EQ(prompts_.log.back(),
            "confirm: FTP site \"home\" already exists.\n\rDo you want to overwrite it?");
  EXPECT_EQ(ReadFile(Ftp()), "[Home]\nHost=old\n");
  prompts_.confirmations = {true};
  EXPECT_TRUE(form.SaveSite());
  const std::string file = ReadFile(Ftp());
  EXPECT_EQ(file.find("[Home]\n"), 0u);
  EXPECT_NE(file.find("Host=new.example"), std::string::npos);
  EXPECT_EQ(file.find("[home]"), std::string::npos);
}

TEST_F(SiteDialogsTest, RenamingRules) {
  WriteFile(Ftp(), "[A]\nHost=a\n[B]\nHost=b\n");
  {
    TFTPSettingsForm form(Ftp(), prompts_);
    form.SiteName = "A";
    form.LoadSite();
    EXPECT_EQ(form.host_edit()->text(), "a");
    form.site_edit()->setText("C");
    EXPECT_TRUE(form.SaveSite());
    EXPECT_TRUE(prompts_.log.isEmpty()) << "a new name asks nothing";
    const auto sections = FtpSitesFile(Ftp()).ReadSections();
    EXPECT_EQ(sections, (std::vector<std::string>{"B", "C"}))
        << "the renamed site moves to the end";
  }
  {
    TFTPSettingsForm form(Ftp(), prompts_);
    form.SiteName = "B";
    form.LoadSite();
    form.site_edit()->setText("b");
    prompts_.confirmations = {true};
    EXPECT_TRUE(form.SaveSite());
    EXPECT_EQ(prompts_.log.size(), 1) << "a change of letter case only is a rename that asks";
    EXPECT_EQ(FtpSitesFile(Ftp()).ReadSections(), (std::vector<std::string>{"C", "b"}));
  }
  {
    TFTPSettingsForm form(Ftp(), prompts_);
    form.SiteName = "C";
    form.LoadSite();
    form.port_edit()->setValue(2121);
    EXPECT_TRUE(form.SaveSite());
    EXPECT_EQ(prompts_.log.size(), 1) << "an unchanged name writes in place without asking";
    EXPECT_EQ(ReadFTPSiteRecord(FtpSitesFile(Ftp()), "C").port, 2121);
  }
}

TEST_F(SiteDialogsTest, TheProvisionalNameCountsAsNew) {
  WriteFile(Ftp(), "[New FTP Site]\nHost=x\n");
  TFTPSettingsForm form(Ftp(), prompts_);
  form.SiteName = res::kNewFTPSite;
  form.LoadSite();
  EXPECT_EQ(form.host_edit()->text(), "x");
  prompts_.confirmations = {false};
  EXPECT_FALSE(form.SaveSite());
  EXPECT_EQ(prompts_.log.size(), 1);
  form.site_edit()->setText("Renamed");
  EXPECT_TRUE(form.SaveSite());
  EXPECT_EQ(FtpSitesFile(Ftp()).ReadSections(),
            (std::vector<std::string>{"New FTP Site", "Renamed"}));
}

TEST_F(SiteDialogsTest, HttpUrlsKeepHttpAndHttpsInAnyCase) {
  const struct {
    const char* typed;
    const char* saved;
  } cases[] = {{"https://example.org/feed.xml", "https://example.org/feed.xml"},
               {"HTTP://example.org/", "HTTP://example.org/"},
               {"example.org/feed.xml", "http://example.org/feed.xml"},
               {"", "http://"}};
  int n = 0;
  for (const auto& c : cases) {
    THTTPSettingsForm form(Http(), prompts_);
    form.SiteName = res::kNewHTTPSite;
    form.LoadSite();
    const QString name = QString("Site %1").arg(++n);
    form.site_edit()->setText(name);
    form.url_edit()->setText(c.typed);
    EXPECT_TRUE(form.SaveSite());
    EXPECT_EQ(ReadHTTPSiteURL(HttpSitesFile(Http()), S(name)), c.saved);
  }
  THTTPSettingsForm again(Http(), prompts_);
  again.SiteName = res::kNewHTTPSite;
  again.site_edit()->setText("site 1");
  again.url_edit()->setText("feeds.example");
  prompts_.confirmations = {false};
  EXPECT_FALSE(again.SaveSite());
  EXPECT_EQ(again.url_edit()->text(), "http://feeds.example")
      << "the field shows the scheme at once";
}

// Typed, or pasted where a line break can come in, then OK clicked.
void EnterName(QLineEdit* box, const QString& name) {
  box->setFocus();
  box->selectAll();
  if (name.contains('\n')) {
    QApplication::clipboard()->setText(name);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  } else {
    QTest::keyClicks(box, name);
  }
}

TEST_F(SiteDialogsTest, NamesTheSiteListCannotHoldAreRefusedAndTheDialogStaysOpen) {
  WriteFile(Ftp(), "[Home]\nHost=h\n");
  const std::string before = ReadFile(Ftp());
  const QString refused = QString("message: ") + res::kSiteNameNotStorable;
  for (const QString& name : {QString("Sq]uare"), QString("Two\nLines"), QString(" Lead"),
                              QString("Trail "), QString("Home]")}) {
    TFTPSettingsForm form(Ftp(), prompts_);
    form.SiteName = "Home";
    form.LoadSite();
    form.show();
    EnterName(form.site_edit(), name);
    ASSERT_EQ(form.site_edit()->text(), name) << "the box holds what was entered";
    form.password_edit()->setFocus();
    QTest::keyClicks(form.password_edit(), "secret");
    prompts_.log.clear();
    QTest::mouseClick(form.ok_button(), Qt::LeftButton);
    EXPECT_EQ(prompts_.log, QStringList{refused}) << S(name);
    EXPECT_TRUE(form.isVisible()) << S(name);
    EXPECT_EQ(form.site_edit()->text(), name);
    EXPECT_EQ(form.password_edit()->text(), "secret");
    EXPECT_EQ(form.focusWidget(), form.site_edit()) << "back to the name";
    EXPECT_EQ(ReadFile(Ftp()), before) << S(name);
  }

  THTTPSettingsForm http(Http(), prompts_);
  http.SiteName = res::kNewHTTPSite;
  http.LoadSite();
  http.show();
  EnterName(http.site_edit(), "News]");
  QTest::keyClicks(http.url_edit(), "example.org");
  prompts_.log.clear();
  QTest::mouseClick(http.ok_button(), Qt::LeftButton);
  EXPECT_EQ(prompts_.log, QStringList{refused});
  EXPECT_TRUE(http.isVisible());
  EXPECT_FALSE(std::filesystem::exists(Http()));

  // A name that can be stored goes through and closes the dialog.
  EnterName(http.site_edit(), "News");
  QTest::mouseClick(http.ok_button(), Qt::LeftButton);
  EXPECT_FALSE(http.isVisible());
  EXPECT_EQ(ReadHTTPSiteURL(HttpSitesFile(Http()), "News"), "http://example.org");
}

TEST_F(SiteDialogsTest, TransferDialogListsWarnsAndRemoves) {
  WriteFile(Ftp(), "[zeta]\nHost=z\n[Alpha]\nHost=a\n");
  TInternetDM internet;
  TTransferForm manage(TTransferForm::Use::kManage, paths_, prompts_, internet);
  EXPECT_FALSE(manage.transfer_button()->isVisibleTo(&manage));
  ASSERT_EQ(manage.ftp_sites()->count(), 2);
  EXPECT_EQ(manage.ftp_sites()->item(0)->text(), "Alpha") << "sorted";
  manage.TransferButtonClick();
  EXPECT_TRUE(prompts_.log.isEmpty()) << "managing starts nothing";

  TTransferForm upload(TTransferForm::Use::kUpload, paths_, prompts_, internet);
  EXPECT_FALSE(upload.pages()->isTabVisible(1));
  upload.TransferButtonClick();
  EXPECT_EQ(prompts_.log.back(), "message: Please select FTP site from the list.");

  TTransferForm download(TTransferForm::Use::kDownload, paths_, prompts_, internet);
  EXPECT_EQ(download.pages()->currentIndex(), 1);
  EXPECT_EQ(download.transfer_button()->text(), "&Download");
  download.TransferButtonClick();
  EXPECT_EQ(prompts_.log.back(), "message: Please select HTTP site from the list.");

  manage.pages()->setCurrentIndex(0);
  manage.ftp_sites()->setCurrentRow(0);
  prompts_.confirmations = {true};
  manage.RemoveButtonClick();
  EXPECT_EQ(prompts_.log.back(), "confirm: Are you sure you want to delete FTP site \"Alpha\"?");
  ASSERT_EQ(manage.ftp_sites()->count(), 1);
  EXPECT_EQ(manage.ftp_sites()->currentItem(), nullptr);
  EXPECT_EQ(FtpSitesFile(Ftp()).ReadSections(), std::vector<std::string>{"zeta"});
}

// Fills the site settings dialog once it is up, as a person types, and presses its OK button.
void FillSiteDialog(const char* name, const char* url) {
  QTimer::singleShot(0, [name, url] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* site = dialog->findChild<QLineEdit*>("HTTPSiteEdit");
    auto* address = dialog->findChild<QLineEdit*>("URLEdit");
    ASSERT_TRUE(site != nullptr && address != nullptr);
    site->selectAll();
    QTest::keyClicks(site, name);
    address->selectAll();
    QTest::keyClicks(address, url);
    for (auto* button : dialog->findChildren<QPushButton*>()) {
      if (button->text().remove('&') == "OK") button->click();
    }
  });
}

// The site just added or renamed is the one Download takes, without another click.
TEST_F(SiteDialogsTest, TheSiteJustSavedIsSelected) {
  WriteFile(Http(), "[Alpha]\nURL=http://a.example/feed.xml\n");
  TInternetDM internet;
  TTransferForm download(TTransferForm::Use::kDownload, paths_, prompts_, internet);
  FillSiteDialog("Kitchen", "http://127.0.0.1:1/feed.xml");
  QTest::mouseClick(download.findChild<QPushButton*>("AddButton"), Qt::LeftButton);
  ASSERT_EQ(download.http_sites()->count(), 2);
  ASSERT_NE(download.http_sites()->currentItem(), nullptr);
  EXPECT_EQ(download.http_sites()->currentItem()->text(), "Kitchen");
  EXPECT_TRUE(download.http_sites()->currentItem()->isSelected());

  FillSiteDialog("Bakery", "http://127.0.0.1:1/bread.xml");
  QTest::mouseClick(download.findChild<QPushButton*>("EditButton"), Qt::LeftButton);
  ASSERT_NE(download.http_sites()->currentItem(), nullptr);
  EXPECT_EQ(download.http_sites()->currentItem()->text(), "Bakery");
  EXPECT_EQ(HttpSitesFile(Http()).ReadSections(), (std::vector<std::string>{"Alpha", "Bakery"}));
}

// Select a site in the transfer dialog once it is up, and press its transfer button.
void TransferWith(int page, const char* site) {
  QTimer::singleShot(0, [page, site] {
    auto* form = qobject_cast<TTransferForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    form->pages()->setCurrentIndex(page);
    QListWidget* list = page == 0 ? form->ftp_sites() : form->http_sites();
    const auto found = list->findItems(site, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    list->setCurrentItem(found.front());
    form->transfer_button()->click();
  });
}

TEST_F(SiteDialogsTest, DownloadFromAnHttpSiteOpensANewDocument) {
  const int port = FreePort();
  ServerProcess server(
      {"/usr/bin/python3", QUILLCAST_TEST_DATA "/../support/http_server.py", std::to_string(port)});
  ASSERT_TRUE(WaitForPort(port));
  WriteFile(Http(), "[Test]\nURL=http://127.0.0.1:" + std::to_string(port) + "/feed.xml\n");
  TInternetDM internet;
  TransferService service(paths_, prompts_, internet, nullptr);
  Main().SetTransfer(&service);
  Main().FileNewExecute();
  TransferWith(1, "Test");
  Main().FileDownloadExecute();
  EXPECT_EQ(prompts_.log.back(), "message: File has been downloaded successfully.");
  ASSERT_NE(Main().ActiveChild(), nullptr);
  EXPECT_EQ(Main().ActiveChild()->Caption(), "New RSS File2");
  EXPECT_EQ(Main().ActiveChild()->RSSCDS().AsString("title"), "Served");
  Main().SetTransfer(nullptr);
}

TEST_F(SiteDialogsTest, UploadStoresTheDocumentsTextOnTheFtpServer) {
  const std::string root = dir_.File("ftp-root");
  std::filesystem::create_directories(root + "/www");
  const int port = FreePort();
  // The server keeps the bytes as they arrive, so the stored file shows what was sent.
  ServerProcess server({"/usr/bin/python3", QUILLCAST_TEST_DATA "/../support/raw_ftp_server.py",
                        std::to_string(port), root, "me", "pw", dir_.File("commands.log")});
  ASSERT_TRUE(WaitForPort(port));
  WriteFile(Ftp(), "[Mine]\nHost=127.0.0.1\nPort=" + std::to_string(port) +
                       "\nPasive=1\nUsername=me\nPassword=pw\nFilename=/www/feed.xml\n");
  TInternetDM internet;
  TransferService service(paths_, prompts_, internet, nullptr);
  Main().SetTransfer(&service);
  WriteFile(File("local.xml"), testing::kSmallFeed);
  TMDIChild* child = Main().OpenDocument(Q(File("local.xml")));
  TransferWith(0, "Mine");
  Main().FileUploadExecute();
  EXPECT_EQ(prompts_.log.back(), "message: File has been uploaded successfully.");
  const std::string expected = child->GetRSSText();
  ASSERT_NE(expected.find("\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(root + "/www/feed.xml"), expected) << "byte for byte, one CR per line end";
  EXPECT_FALSE(child->Modified());
  Main().SetTransfer(nullptr);
}

// The sites dialog and an HTTP server on the loopback with the sites of a test.
class TransferFormTest : public SiteDialogsTest {
 protected:
  void SetUp() override {
    port_ = FreePort();
    server_ = std::make_unique<ServerProcess>(std::vector<std::string>{
        "/usr/bin/python3", QUILLCAST_TEST_DATA "/../support/http_server.py",
        std::to_string(port_)});
    ASSERT_TRUE(WaitForPort(port_));
  }
  std::string Url(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  int port_ = 0;
  std::unique_ptr<ServerProcess> server_;
  TInternetDM internet_;
};

void Select(QListWidget* list, const char* name) {
  const auto found = list->findItems(name, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << name;
  list->setCurrentItem(found.front());
}

bool FixedBorder(const QWidget& window) {
  return !(window.windowFlags() & Qt::WindowMaximizeButtonHint) &&
         window.minimumSize() == window.maximumSize();
}

TEST_F(TransferFormTest, TheProgressDialogHoldsTheSitesDialogForOneTransfer) {
  WriteFile(Http(), "[Slow]\nURL=" + Url("/slow") + "\n");
  TTransferForm form(TTransferForm::Use::kDownload, paths_, prompts_, internet_);
  form.show();
  EXPECT_TRUE(FixedBorder(form));
  QListWidget* list = form.http_sites();
  list->setCurrentRow(0);
  list->setFocus();
  struct {
    bool shown = false, modal = false, in_front = false, fixed = false, form_stays = false;
    int progress_dialogs = 0;
  } seen;
  QTimer::singleShot(50, &form, [&] {
    auto* progress = form.findChild<QProgressDialog*>("TransferProgress");
    ASSERT_NE(progress, nullptr);
    seen.shown = progress->isVisible();
    seen.modal = progress->windowModality() == Qt::ApplicationModal;
    seen.in_front = QApplication::activeModalWidget() == progress;
    seen.fixed = FixedBorder(*progress);
    // The user presses Enter again and again, then tries to leave. (Esc goes to the progress
    // dialog in front, and cancels.)
    for (int i = 0; i < 3; ++i) {
      QTest::keyClick(list, Qt::Key_Return);
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus != nullptr ? focus : progress, Qt::Key_Return);
    }
    form.transfer_button()->click();
    form.findChild<QPushButton*>("CancelButton")->click();
    form.close();
    seen.form_stays = form.isVisible();
    seen.progress_dialogs = form.findChildren<QProgressDialog*>().size();
  });
  QTest::keyClick(list, Qt::Key_Return);  // returns when the transfer has ended
  EXPECT_TRUE(seen.shown) << "the progress dialog is up from the first moment";
  EXPECT_TRUE(seen.modal);
  EXPECT_TRUE(seen.in_front);
  EXPECT_TRUE(seen.fixed);
  EXPECT_TRUE(seen.form_stays) << "Close and the close box do nothing while it runs";
  EXPECT_EQ(seen.progress_dialogs, 1);
  EXPECT_EQ(prompts_.log, QStringList{"message: File has been downloaded successfully."})
      << "one transfer " << S(prompts_.details.join(" / "));
  EXPECT_TRUE(form.Succeeded);
}

TEST_F(TransferFormTest, EscOnTheProgressDialogCancelsAndTheCauseIsInTheDetails) {
  WriteFile(Http(), "[Silent]\nURL=" + Url("/silent") + "\n[Refused]\nURL=http://127.0.0.1:" +
                        std::to_string(FreePort()) + "/feed.xml\n");
  TTransferForm form(TTransferForm::Use::kDownload, paths_, prompts_, internet_);
  form.show();
  QListWidget* list = form.http_sites();
  Select(list, "Silent");
  QTimer::singleShot(300, &form, [&] {
    QTest::keyClick(form.findChild<QProgressDialog*>("TransferProgress"), Qt::Key_Escape);
  });
  const auto start = std::chrono::steady_clock::now();
  form.transfer_button()->click();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(prompts_.log.back(), QString("message: ") + res::kNotDownloaded);
  EXPECT_EQ(prompts_.details.back(), "Cancelled.");
  EXPECT_TRUE(form.isVisible()) << "a failed transfer leaves the dialog open";

  Select(list, "Refused");
  form.transfer_button()->click();
  EXPECT_EQ(prompts_.log.back(), QString("message: ") + res::kNotDownloaded);
  EXPECT_TRUE(prompts_.details.back().contains("onnect")) << S(prompts_.details.back());
}

TEST_F(TransferFormTest, AWrongPasswordIsToldApartFromARefusedConnection) {
  const std::string root = dir_.File("ftp-root");
  std::filesystem::create_directories(root);
  const int port = FreePort();
  ServerProcess ftp({"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p",
                     std::to_string(port), "-w", "-d", root, "-u", "me", "-P", "pw"});
  ASSERT_TRUE(WaitForPort(port));
  WriteFile(Ftp(), "[Wrong]\nHost=127.0.0.1\nPort=" + std::to_string(port) +
                       "\nPasive=1\nUsername=me\nPassword=nope\nFilename=/feed.xml\n"
                       "[Closed]\nHost=127.0.0.1\nPort=" +
                       std::to_string(FreePort()) + "\nFilename=/feed.xml\n");
  TTransferForm form(TTransferForm::Use::kUpload, paths_, prompts_, internet_);
  form.FeedText = "<rss/>";
  form.show();
  for (const char* site : {"Wrong", "Closed"}) {
    Select(form.ftp_sites(), site);
    form.transfer_button()->click();
    EXPECT_EQ(prompts_.log.back(), QString("message: ") + res::kNotUploaded) << site;
  }
  ASSERT_EQ(prompts_.details.size(), 2);
  EXPECT_TRUE(prompts_.details[0].contains("530")) << S(prompts_.details[0]);
  EXPECT_TRUE(prompts_.details[1].contains("onnect")) << S(prompts_.details[1]);
}

TEST_F(TransferFormTest, ListsSortWithoutCaseAndADoubleClickBelowTheSitesTransfers) {
  WriteFile(Ftp(), "[Sq]\n[l root]\n[alpha]\n[Beta]\n");
  WriteFile(Http(), "[Feed]\nURL=" + Url("/feed.xml") + "\n");
  TTransferForm form(TTransferForm::Use::kDownload, paths_, prompts_, internet_);
  form.show();
  QStringList names;
  for (int i = 0; i < form.ftp_sites()->count(); ++i) names << form.ftp_sites()->item(i)->text();
  EXPECT_EQ(names, (QStringList{"alpha", "Beta", "l root", "Sq"}));

  QListWidget* list = form.http_sites();
  const QPoint below(10, list->viewport()->height() - 5);
  ASSERT_FALSE(list->indexAt(below).isValid());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
  EXPECT_EQ(prompts_.log.back(), "message: Please select HTTP site from the list.");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(0)).center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
  EXPECT_EQ(prompts_.log.back(), "message: File has been downloaded successfully.");
  EXPECT_TRUE(form.Succeeded);
}

TEST_F(SiteDialogsTest, ThePasswordShowsAStarForEachCharacter) {
  TFTPSettingsForm form(Ftp(), prompts_);
  form.show();
  form.password_edit()->setFocus();
  QTest::keyClicks(form.password_edit(), "s3cr");
  EXPECT_EQ(form.password_edit()->displayText(), "****");
  EXPECT_EQ(form.password_edit()->text(), "s3cr");
}

TEST_F(SiteDialogsTest, AnUnknownSftpServerIsOfferedToTheUserWithItsFingerprint) {
  if (!testing::SshServer::Available()) GTEST_SKIP() << "the SSH server needs root and sshd";
  testing::SshServer ssh(dir_);
  ASSERT_TRUE(ssh.started());
  WriteFile(Ftp(), "[Secure]\nHost=sftp://127.0.0.1\nPort=" + std::to_string(ssh.port()) +
                       "\nUsername=nobody\nPassword=wrong\nFilename=/tmp/feed.xml\n");
  TInternetDM internet;
  internet.SetKnownHostsFile(File("known_hosts"));
  TTransferForm form(TTransferForm::Use::kUpload, paths_, prompts_, internet);
  form.FeedText = "<rss/>";
  form.show();
  Select(form.ftp_sites(), "Secure");
  prompts_.confirmations = {false};
  form.transfer_button()->click();
  const QString host = QString("[127.0.0.1]:%1").arg(ssh.port());
  EXPECT_EQ(prompts_.log,
            (QStringList{"confirm: " + QString(res::kTrustHostKey)
                                           .arg(host, Q(ssh.Fingerprint()), Q(File("known_hosts"))),
                         QString("message: ") + res::kNotUploaded}));
  EXPECT_EQ(ssh.PasswordsSent(), 0) << "no password goes to a server the user did not trust";
}

}  // namespace
}  // namespace quillcast
