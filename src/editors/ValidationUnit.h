// TValidationForm: the findings of the active document's feed, kept current as it is edited.
// A double click on a finding goes to its item and the box of its field.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "common/qt/Prompts.h"
#include "editors/ToolWindow.h"
#include "feed/FeedValidator.h"

class QLabel;
class QTableView;

namespace quillcast {

class TItemInspectorForm;
class TPodcastForm;
class TMDIChild;

// The findings as rows: severity, message, place; the explanation as tool tip.
class FindingsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  using QAbstractTableModel::QAbstractTableModel;
  void SetRows(std::vector<FindingRow> rows);
  const std::vector<FindingRow>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<FindingRow> rows_;
};

class TValidationForm : public ToolWindow {
  Q_OBJECT

 public:
  TValidationForm(std::string settings_path, Prompts& prompts, TItemInspectorForm* inspector,
                  QWidget* parent = nullptr);
  ~TValidationForm() override;

  // The document whose findings are listed; the window follows the active document.
  void SetDocument(TMDIChild* child);
  TMDIChild* Document() const { return child_; }
  // The document is going away: its findings go first.
  void DocumentClosing(TMDIChild& child);
  // Validate: shows the window and checks the whole feed again.
  void Validate();

  // The Podcast window, whose boxes hold the podcast tags that findings name.
  void SetPodcastForm(TPodcastForm* podcast);

  // Goes to the finding's item and puts the focus on its field's box.
  void ActivateFinding(int list_row);

  void LoadSettings();
  void SaveSettings();

  QTableView* list() const { return list_; }
  QLabel* summary() const { return summary_; }
  QLabel* explanation() const { return explanation_; }
  const FindingsModel& model() const { return *model_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Bind();
  void Refresh();
  void FocusChannelBox(const std::string& field);
  void FocusItemBox(const std::string& field, int row);
  // Puts the focus on the Podcast window's box of a podcast finding; false when it has none.
  bool FocusPodcastBox(const Finding& finding);

  std::string settings_path_;
  Prompts& prompts_;
  QPointer<TItemInspectorForm> inspector_;
  QPointer<TPodcastForm> podcast_;
  TMDIChild* child_ = nullptr;
  std::unique_ptr<FeedValidator> validator_;
  FindingsModel* model_ = nullptr;
  QTableView* list_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* explanation_ = nullptr;
};

}  // namespace quillcast
