#include "editors/ValidationUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "common/Error.h"
#include "common/ProfileFile.h"
#include "common/ResourceStr.h"
#include "common/qt/DialogButtons.h"
#include "common/qt/ErrorGuard.h"
#include "common/qt/QtText.h"
#include "editors/INSPECTOR.h"
#include "editors/PodcastUnit.h"
#include "feed/ui/CHILDWIN.h"
#include "feed/ui/ItemGrid.h"

namespace quillcast {
namespace {

constexpr char kSection[] = "ValidationForm";
constexpr int kDesignWidth = 560;
constexpr int kDesignHeight = 240;

enum Column { kSeverityColumn, kMessageColumn, kPlaceColumn, kColumns };

QIcon SeverityIcon(Severity severity) {
  const QStyle* style = QApplication::style();
  switch (severity) {
    case Severity::kError:
      return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case Severity::kWarning:
      return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case Severity::kInformation:
      return style->standardIcon(QStyle::SP_MessageBoxInformation);
  }
  return {};
}

const char* SeverityCaption(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return res::kValidationError;
    case Severity::kWarning:
      return res::kValidationWarning;
    case Severity::kInformation:
      return res::kValidationInformation;
  }
  return "";
}

QString PlaceText(const Finding& finding) {
  QString place = Q(finding.subject);
  if (!finding.element.empty() && finding.element != "channel") {
    place += ", " + Q(finding.element);
  }
  return place;
}

// The box of the Podcast window that holds what a podcast finding is about, or none.
const char* PodcastBoxOf(const Finding& finding) {
  const std::string_view rule = finding.rule;
  if (finding.record != nullptr) {
    if (rule == "episode-duration" || rule == "duration-format") return "DurationEdit";
    if (rule == "episode-number") {
      return finding.element.find("season") != std::string::npos ? "SeasonEdit" : "EpisodeEdit";
    }
    if (rule == "episode-type") return "EpisodeTypeCB";
    if (rule == "podcast-explicit" || rule == "podcast-explicit-legacy") {
      return "EpisodeExplicitCB";
    }
    return nullptr;
  }
  static const std::pair<std::string_view, const char*> kShowBoxes[] = {
      {"podcast-artwork", "ImageEdit"},    {"podcast-explicit", "ExplicitCB"},
      {"podcast-category", "Category1CB"}, {"podcast-owner", "OwnerEmailEdit"},
      {"podcast-author", "AuthorEdit"},    {"podcast-type", "TypeCB"},
      {"podcast-guid", "PodcastGuidEdit"}, {"podcast-locked", "LockedCB"},
      {"atom-self", "FeedURLEdit"},        {"podcast-explicit-legacy", "ExplicitCB"}};
  for (const auto& [name, box] : kShowBoxes) {
    if (rule == name) return box;
  }
  return nullptr;
}

}  // namespace

void FindingsModel::SetRows(std::vector<FindingRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int FindingsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FindingsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant FindingsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Finding& finding = *rows_[static_cast<size_t>(index.row())].finding;
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case kSeverityColumn:
          return QString(SeverityCaption(finding.severity));
        case kMessageColumn:
          return Q(finding.message);
        case kPlaceColumn:
          return PlaceText(finding);
      }
      return {};
    case Qt::DecorationRole:
      return index.column() == kSeverityColumn ? SeverityIcon(finding.severity) : QVariant();
    case Qt::ToolTipRole:
      return Q(std::string(finding.explanation) + " [" + std::string(finding.rule) + "]");
  }
  return {};
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kSeverityColumn:
      return QString(res::kValidationSeverity);
    case kMessageColumn:
      return QString(res::kValidationMessage);
    case kPlaceColumn:
      return QString(res::kValidationPlace);
  }
  return {};
}

TValidationForm::TValidationForm(std::string settings_path, Prompts& prompts,
                                 TItemInspectorForm* inspector, QWidget* parent)
    : ToolWindow(parent),
      settings_path_(std::move(settings_path)),
      prompts_(prompts),
      inspector_(inspector) {
  setWindowTitle(res::kValidationCaption);
  setObjectName("ValidationForm");
  resize(kDesignWidth, kDesignHeight);

  model_ = new FindingsModel(this);
  list_ = new QTableView(this);
  list_->setObjectName("FindingsLV");
  list_->setModel(model_);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setWordWrap(false);
  list_->verticalHeader()->hide();
  list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
  // The message takes the room the window has; severity and place keep their widths.
  list_->horizontalHeader()->setStretchLastSection(false);
  list_->horizontalHeader()->setSectionResizeMode(kMessageColumn, QHeaderView::Stretch);
  list_->setColumnWidth(kSeverityColumn, 100);
  list_->setColumnWidth(kPlaceColumn, 200);
  connect(list_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { ActivateFinding(index.row()); });
  connect(list_, &QTableView::activated, this,
          [this](const QModelIndex& index) { ActivateFinding(index.row()); });

  explanation_ = new QLabel(this);
  explanation_->setObjectName("ExplanationLabel");
  explanation_->setWordWrap(true);
  explanation_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  summary_ = new QLabel(this);
  summary_->setObjectName("SummaryLabel");
  connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            const auto& rows = model_->rows();
            explanation_->setText(
                current.isValid() && current.row() < static_cast<int>(rows.size())
                    ? Q(std::string(rows[static_cast<size_t>(current.row())].finding->explanation))
                    : QString());
          });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(list_, 1);
  layout->addWidget(explanation_);
  layout->addWidget(summary_);
  Refresh();
  LoadSettings();
}

TValidationForm::~TValidationForm() { validator_.reset(); }

void TValidationForm::SetDocument(TMDIChild* child) {
  if (child == child_) return;
  model_->SetRows({});
  validator_.reset();
  child_ = child;
  if (isVisible()) Bind();
  Refresh();
}

void TValidationForm::DocumentClosing(TMDIChild& child) {
  if (&child == child_) SetDocument(nullptr);
}

void TValidationForm::Validate() {
  show();
  raise();
  if (validator_ != nullptr) {
    validator_->Revalidate();
  } else {
    Bind();
  }
  Refresh();
}

void TValidationForm::Bind() {
  if (child_ == nullptr || validator_ != nullptr) return;
  validator_ = std::make_unique<FeedValidator>(child_->document());
  // Every post and delete reaches the list at once: its rows point into the validator.
  validator_->on_changed = [this] { Refresh(); };
}

void TValidationForm::Refresh() {
  model_->SetRows(validator_ != nullptr ? validator_->Findings() : std::vector<FindingRow>());
  // The new list has no current row, so no explanation belongs to it.
  explanation_->clear();
  if (child_ == nullptr) {
    summary_->setText(res::kValidationNoDocument);
    return;
  }
  int counts[3] = {};
  for (const auto& row : model_->rows()) ++counts[static_cast<int>(row.finding->severity)];
  summary_->setText(
      Q(Format(res::kValidationSummary,
               {std::to_string(counts[0]), std::to_string(counts[1]), std::to_string(counts[2])})));
}

void TValidationForm::ActivateFinding(int list_row) {
  if (child_ == nullptr || list_row < 0 || list_row >= model_->rowCount()) return;
  const Finding finding = *model_->rows()[static_cast<size_t>(list_row)].finding;
  Guarded(prompts_, [&] {
    // Typed text is written first; posting it may change the list and move the item.
    if (!child_->CommitPendingInput()) return;
    DataSet& items = child_->ItemCDS();
    if (finding.record == nullptr) {
      if (FocusPodcastBox(finding)) return;
      const auto& fields = child_->RSSCDS();
      if (finding.field >= 0) FocusChannelBox(fields.Field(finding.field).name);
      return;
    }
    items.CheckBrowseMode();
    int row = -1;
    for (int r = 0; r < items.RecordCount(); ++r) {
      if (&items.StoredRecordAt(r) == finding.record) {
        row = r;
        break;
      }
    }
    if (row < 0) return;
    items.MoveTo(row);
    if (FocusPodcastBox(finding)) return;
    FocusItemBox(finding.field >= 0 ? items.Field(finding.field).name : std::string(), row);
  });
}

void TValidationForm::FocusChannelBox(const std::string& field) {
  QLineEdit* box = child_->BoxOf(field);
  if (box == nullptr) return;
  QTabWidget* pages = child_->pages();
  for (int i = 0; i < pages->count(); ++i) {
    if (pages->widget(i)->isAncestorOf(box)) pages->setCurrentIndex(i);
  }
  if (child_->mdiArea() != nullptr) child_->mdiArea()->setActiveSubWindow(child_);
  box->window()->activateWindow();
  box->setFocus(Qt::OtherFocusReason);
}

void TValidationForm::SetPodcastForm(TPodcastForm* podcast) { podcast_ = podcast; }

bool TValidationForm::FocusPodcastBox(const Finding& finding) {
  const char* name = PodcastBoxOf(finding);
  if (podcast_ == nullptr || name == nullptr) return false;
  auto* box = podcast_->findChild<QWidget*>(name);
  if (box == nullptr) return false;
  podcast_->show();
  podcast_->raise();
  QTabWidget* pages = podcast_->pages();
  for (int i = 0; i < pages->count(); ++i) {
    if (pages->widget(i)->isAncestorOf(box)) pages->setCurrentIndex(i);
  }
  for (QWidget* up = box->parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) scroll->ensureWidgetVisible(box);
  }
  podcast_->activateWindow();
  box->setFocus(Qt::OtherFocusReason);
  return true;
}

void TValidationForm::FocusItemBox(const std::string& field, int row) {
  // The inspector holds a box for most item fields; the grid's cell serves the others.
  QWidget* box = nullptr;
  if (inspector_ != nullptr && !field.empty()) {
    box = field == "type" ? static_cast<QWidget*>(inspector_->type_box())
                          : static_cast<QWidget*>(inspector_->BoxOf(field));
  }
  if (box != nullptr) {
    inspector_->show();
    inspector_->raise();
    QTabWidget* pages = inspector_->pages();
    for (int i = 0; i < pages->count(); ++i) {
      if (pages->widget(i)->isAncestorOf(box)) pages->setCurrentIndex(i);
    }
    inspector_->activateWindow();
    box->setFocus(Qt::OtherFocusReason);
    return;
  }
  ItemGrid* grid = child_->grid();
  const int column =
      field.empty() ? grid->currentIndex().column() : child_->ItemCDS().FieldIndex(field);
  grid->setCurrentIndex(grid->model()->index(row, std::max(column, 0)));
  grid->window()->activateWindow();
  grid->setFocus(Qt::OtherFocusReason);
}

void TValidationForm::LoadSettings() {
  // Hidden until the user asks for it.
  LoadPlacement(
      settings_path_, kSection, "",
      [](const QRect& screen) {
        return QRect(0, std::max(0, screen.height() - kDesignHeight - 72), kDesignWidth,
                     kDesignHeight);
      },
      false);
}

void TValidationForm::SaveSettings() { SavePlacement(settings_path_, kSection, ""); }

void TValidationForm::showEvent(QShowEvent* event) {
  ToolWindow::showEvent(event);
  if (validator_ == nullptr && child_ != nullptr) {
    Bind();
    Refresh();
  }
}

void TValidationForm::closeEvent(QCloseEvent* event) {
  // Closing the frame only hides the window; its placement is stored while it still shows.
  Guarded(prompts_, [this] { SaveSettings(); });
  event->accept();
}

}  // namespace quillcast
