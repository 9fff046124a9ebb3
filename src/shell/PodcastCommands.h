// The podcast commands of the main window: Tools > Podcast Details with its tool window,
// Items > Enclosure From File... and Items > Enclosure From URL, and the files dropped on the
// main window (feeds open, an audio or video file fills the enclosure of the item it lands on).
#pragma once

#include <QObject>
#include <QString>

#include "common/qt/Prompts.h"

class QAction;
class QDropEvent;
class QMimeData;

namespace quillcast {

class TInternetDM;
class TMainForm;
class TMDIChild;
class TPodcastForm;

class PodcastCommands : public QObject {
  Q_OBJECT

 public:
  // Without `internet`, Enclosure From URL stays disabled.
  PodcastCommands(TMainForm& main, TPodcastForm& form, Prompts& prompts, TInternetDM* internet);
  ~PodcastCommands() override;

  void ViewPodcastDetailsExecute();
  void ItemsEnclosureFromFileExecute();
  void ItemsEnclosureFromURLExecute();
  void UpdateActions();

  // Fills the enclosure of the item at `row` of the document (the current item when -1) from
  // an audio or video file.
  void FillEnclosureFromFile(TMDIChild& child, int row, const QString& path);
  // What a drop of `data` at `pos` (main window coordinates) does; true when it took it.
  bool DropFiles(const QMimeData& data, const QPoint& pos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* NewCommand(const char* name, const char* caption, const char* hint);
  // The active document with every open editor committed, or none.
  TMDIChild* CommittedChild();
  // The document and item row under a point of the main window; row -1 when not on a row.
  std::pair<TMDIChild*, int> ItemAt(const QPoint& pos) const;
  bool AcceptsDrag(const QMimeData& data, const QPoint& pos) const;

  TMainForm& main_;
  TPodcastForm& form_;
  Prompts& prompts_;
  TInternetDM* internet_;
  QString media_folder_;
};

}  // namespace quillcast
