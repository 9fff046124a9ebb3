#include "shell/PodcastCommands.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "common/Error.h"
#include "common/ResourceStr.h"
#include "common/qt/ErrorGuard.h"
#include "common/qt/QtText.h"
#include "editors/MediaFile.h"
#include "editors/PodcastUnit.h"
#include "feed/PodcastValues.h"
#include "feed/ui/CHILDWIN.h"
#include "feed/ui/ItemGrid.h"
#include "shell/MAIN.h"
#include "transfer/InternetDMUnit.h"
#include "transfer/TransferProgress.h"

namespace quillcast {
namespace {

// Puts `action` into the menu that holds `anchor`, right below it.
void InsertBelow(QAction* anchor, QAction* action) {
  for (QObject* object : anchor->associatedObjects()) {
    auto* menu = qobject_cast<QMenu*>(object);
    if (menu == nullptr) continue;
    const QList<QAction*> actions = menu->actions();
    const qsizetype at = actions.indexOf(anchor);
    menu->insertAction(at + 1 < actions.size() ? actions[at + 1] : nullptr, action);
    return;
  }
}

QStringList LocalFiles(const QMimeData& data) {
  QStringList files;
  if (!data.hasUrls()) return files;
  for (const QUrl& url : data.urls()) {
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) files << url.toLocalFile();
  }
  return files;
}

}  // namespace

PodcastCommands::PodcastCommands(TMainForm& main, TPodcastForm& form, Prompts& prompts,
                                 TInternetDM* internet)
    : QObject(&main), main_(main), form_(form), prompts_(prompts), internet_(internet) {
  QAction* details =
      NewCommand("ViewPodcastDetails", res::kPodcastDetails, res::kPodcastDetailsHint);
  details->setCheckable(true);
  connect(details, &QAction::triggered, this, [this] { ViewPodcastDetailsExecute(); });
  QAction* from_file =
      NewCommand("ItemsEnclosureFromFile", res::kEnclosureFromFile, res::kEnclosureFromFileHint);
  connect(from_file, &QAction::triggered, this,
          [this] { main_.RunCommand([this] { ItemsEnclosureFromFileExecute(); }); });
  QAction* from_url =
      NewCommand("ItemsEnclosureFromURL", res::kEnclosureFromURL, res::kEnclosureFromURLHint);
  connect(from_url, &QAction::triggered, this,
          [this] { main_.RunCommand([this] { ItemsEnclosureFromURLExecute(); }); });
  InsertBelow(main_.Command("ViewHTMLPreview"), details);
  InsertBelow(main_.Command("ItemsColumns"), from_file);
  InsertBelow(from_file, from_url);

  // The window follows the active document, and lets go of one that closes.
  connect(main_.workspace(), &QMdiArea::subWindowActivated, this, [this] {
    TMDIChild* active = main_.ActiveChild();
    form_.SetDocument(active != nullptr ? &active->document() : nullptr);
  });
  main_.AddToolWindowHooks(this, {[this](TMDIChild& child) {
                                    if (form_.Document() == &child.document()) {
                                      form_.SetDocument(nullptr);
                                    }
                                  },
                                  [this] { form_.SaveSettings(); },
                                  [this](TMDIChild& child) {
                                    return form_.Document() != &child.document() ||
                                           form_.CommitTypedText();
                                  }});
  TMDIChild* active = main_.ActiveChild();
  form_.SetDocument(active != nullptr ? &active->document() : nullptr);

  main_.setAcceptDrops(true);
  main_.installEventFilter(this);
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
          &PodcastCommands::UpdateActions);
  UpdateActions();
}

PodcastCommands::~PodcastCommands() {
  main_.removeEventFilter(this);
  main_.RemoveToolWindowHooks(this);
  form_.SetDocument(nullptr);
}

QAction* PodcastCommands::NewCommand(const char* name, const char* caption, const char* hint) {
  auto* action = new QAction(QString::fromUtf8(caption), &main_);
  action->setObjectName(name);
  const QStringList parts = QString::fromUtf8(hint).split('|');
  action->setToolTip(parts.front());
  action->setStatusTip(parts.back());
  main_.AddCommandAction(action);
  return action;
}

void PodcastCommands::UpdateActions() {
  const bool document = main_.ActiveChild() != nullptr;
  QAction* details = main_.Command("ViewPodcastDetails");
  if (details->isChecked() != form_.isVisible()) details->setChecked(form_.isVisible());
  main_.Command("ItemsEnclosureFromFile")->setEnabled(document);
  main_.Command("ItemsEnclosureFromURL")->setEnabled(document && internet_ != nullptr);
}

void PodcastCommands::ViewPodcastDetailsExecute() { form_.setVisible(!form_.isVisible()); }

TMDIChild* PodcastCommands::CommittedChild() {
  TMDIChild* child = main_.ActiveChild();
  if (child == nullptr) return nullptr;
  if (!child->CommitPendingInput()) return nullptr;
  return child;
}

void PodcastCommands::ItemsEnclosureFromFileExecute() {
  TMDIChild* child = CommittedChild();
  if (child == nullptr) return;
  const auto path = prompts_.PickFileToOpen(
      {QString(), {res::kMediaFilesFilter, "All files (*)"}, media_folder_, QString()});
  if (!path) return;
  media_folder_ = QFileInfo(*path).absolutePath();
  FillEnclosureFromFile(*child, -1, *path);
}

void PodcastCommands::FillEnclosureFromFile(TMDIChild& child, int row, const QString& path) {
  const EnclosureDetails details = ReadMediaFile(path);
  DataSet& items = child.ItemCDS();
  if (row >= 0 && row != items.RecNo()) items.MoveTo(row);
  FillEnclosure(child.document(), details);
}

void PodcastCommands::ItemsEnclosureFromURLExecute() {
  TMDIChild* child = CommittedChild();
  if (child == nullptr || internet_ == nullptr) return;
  const std::string url = child->ItemCDS().AsString("enclosure_url");
  if (url.empty()) throw QuillError(res::kNoEnclosureURL);
  bool use_proxy = false;
  const TProxyDesc proxy = SystemProxyForUrl(url, use_proxy);
  TInternetDM::MediaInfo info;
  const TransferResult result = RunWithProgress(&main_, [&](const TransferProgress& progress) {
    return internet_->HTTPQueryMedia(proxy, url, info, use_proxy, progress);
  });
  if (!result || info.length < 0) throw QuillError(res::kEnclosureNotAnswered);
  EnclosureDetails details;
  details.length = info.length;
  // A server that does not know the kind of file ("application/octet-stream") leaves the
  // item's type as it is.
  if (info.type.starts_with("audio/") || info.type.starts_with("video/")) details.type = info.type;
  FillEnclosure(child->document(), details);
}

std::pair<TMDIChild*, int> PodcastCommands::ItemAt(const QPoint& pos) const {
  QWidget* widget = main_.childAt(pos);
  ItemGrid* grid = nullptr;
  for (QWidget* w = widget; w != nullptr && grid == nullptr; w = w->parentWidget()) {
    grid = qobject_cast<ItemGrid*>(w);
  }
  if (grid == nullptr) return {nullptr, -1};
  TMDIChild* child = nullptr;
  for (QWidget* w = grid; w != nullptr && child == nullptr; w = w->parentWidget()) {
    child = qobject_cast<TMDIChild*>(w);
  }
  if (child == nullptr) return {nullptr, -1};
  return {child, grid->indexAt(grid->viewport()->mapFrom(&main_, pos)).row()};
}

bool PodcastCommands::AcceptsDrag(const QMimeData& data, const QPoint& pos) const {
  const QStringList files = LocalFiles(data);
  if (files.isEmpty()) return false;
  const bool on_row = ItemAt(pos).second >= 0;
  for (const QString& file : files) {
    if (!IsMediaFile(file) || on_row) return true;
  }
  return false;
}

bool PodcastCommands::DropFiles(const QMimeData& data, const QPoint& pos) {
  const QStringList files = LocalFiles(data);
  if (files.isEmpty()) return false;
  const auto [child, row] = ItemAt(pos);
  for (const QString& file : files) {
    if (!IsMediaFile(file)) {
      Guarded(prompts_, [&] { main_.OpenDocument(file); });
    } else if (child != nullptr && row >= 0) {
      Guarded(prompts_, [&, child = child, row = row] {
        if (CommittedChild() == nullptr) return;
        FillEnclosureFromFile(*child, row, file);
      });
    }
  }
  return true;
}

bool PodcastCommands::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &main_) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (AcceptsDrag(*drag->mimeData(), drag->position().toPoint())) {
          drag->acceptProposedAction();
        } else {
          drag->ignore();
        }
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (DropFiles(*drop->mimeData(), drop->position().toPoint())) drop->acceptProposedAction();
        return true;
      }
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quillcast
