/*
 * Shows one feed document in an MDI child window: tabbed pages of boxes for the channel record,
 * each bound to RSSCDS through a FieldLink, over a grid and navigator for the ItemCDS records. The
 * constructor builds the widgets, and Initialize must follow once the window sits in its
 * workspace, to apply the stored placement, column widths and visibility. Grid and dataset cursor
 * follow each other through FollowCursor and OnGridCurrentChanged, kept from looping by
 * following_cursor_. Handlers run inside Guard so that a QuillError reaches the user through the
 * prompts. Reads, saves, searches and closing first push typed but unsubmitted text into the
 * tables.
 */
#include "feed/ui/CHILDWIN.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/Ascii.h"
#include "common/Error.h"
#include "common/ProfileFile.h"
#include "common/ResourceStr.h"
#include "common/qt/DialogButtons.h"
#include "common/qt/ErrorGuard.h"
#include "common/qt/QtText.h"
#include "common/qt/WorkProgress.h"
#include "feed/FeedFile.h"
#include "feed/ItemClipboard.h"
#include "feed/RSSReader.h"
#include "feed/RSSWriter.h"
#include "feed/ui/DataNavigator.h"
#include "feed/ui/EditDialogs.h"
#include "feed/ui/FieldLink.h"
#include "feed/ui/ItemGrid.h"
#include "feed/ui/ItemGridModel.h"
#include "feed/ui/WrappingTabs.h"

namespace quillcast {
namespace {

// Every setting this window reads or writes lives under this section of the profile file at
// settings_path_.
constexpr char kSection[] = "ChildForm";

// The language codes offered by the Language box, in their order.
constexpr const char* kLanguages[] = {
    "af",    "sq",    "eu",    "be",    "bg",    "ca",    "zh-cn", "zh-tw", "hr",    "cs",
    "da",    "nl",    "nl-be", "nl-nl", "en",    "en-au", "en-bz", "en-ca", "en-ie", "en-jm",
    "en-nz", "en-ph", "en-za", "en-tt", "en-gb", "en-us", "en-zw", "et",    "fo",    "fi",
    "fr",    "fr-be", "fr-ca", "fr-fr", "fr-lu", "fr-mc", "fr-ch", "gl",    "gd",    "de",
    "de-at", "de-de", "de-li", "de-lu", "de-ch", "el",    "haw",   "hu",    "is",    "in",
    "ga",    "it",    "it-it", "it-ch", "ja",    "ko",    "mk",    "no",    "pl",    "pt",
    "pt-br", "pt-pt", "ro",    "ro-mo", "ro-ro", "ru",    "ru-mo", "ru-ru", "sr",    "sk",
    "sl",    "es",    "es-ar", "es-bo", "es-cl", "es-co", "es-cr", "es-do", "es-ec", "es-sv",
    "es-gt", "es-hn", "es-mx", "es-ni", "es-pa", "es-py", "es-pe", "es-pr", "es-es", "es-uy",
    "es-ve", "sv",    "sv-fi", "sv-se", "tr",    "uk"};

// Fields whose boxes only show their value: they change through their buttons.
bool IsReadOnlyBox(std::string_view field) {
  // These four boxes are made read-only with click-only focus by BuildPage, and the "..." buttons
  // on the Time Info page change their values through dialogs.
  return field == "pubDate" || field == "lastBuildDate" || field == "skipHours" ||
         field == "skipDays";
}

// Entries of a stored comma list, split as the skip lists are.
QStringList CommaEntries(const QString& text) {
  // Used for the stored column widths and visibility, so both split the same way the skip lists
  // do.
  QStringList entries;
  for (const std::string& value : SplitCommaList(S(text))) entries << Q(value);
  return entries;
}

}  // namespace

// host_ is held as a pointer and every use checks it for null, so the window also works with no
// host. Placement and column settings are not read here; Initialize does that.
TMDIChild::TMDIChild(DocumentHost& host, Prompts& prompts, EditDialogs& dialogs,
                     std::string settings_path, QWidget* parent)
    : QMdiSubWindow(parent),
      host_(&host),
      prompts_(prompts),
      dialogs_(dialogs),
      settings_path_(std::move(settings_path)) {
  // An accepted close destroys the window, which runs the destructor and writes the placement.
  setAttribute(Qt::WA_DeleteOnClose);
  // The host is told whenever the document's item count changes.
  document_.on_item_count_changed = [this](int) {
    if (host_ != nullptr) host_->UpdateItemCount();
  };
  BuildWindow();
  // A starting size only: a stored normal placement replaces it in Initialize.
  resize(500, 434);
}

// The host hears of the closing first, while the window and its document are still whole.
TMDIChild::~TMDIChild() {
  if (host_ != nullptr) host_->DocumentClosing(*this);
  // Every watcher lets go of the tables before they are freed with the document.
  navigator_->SetTable(nullptr);
  links_.Detach();
  item_model_->Detach();
  // The widgets go while the window is whole: a box losing the focus as it dies still reaches
  // a live window.
  delete widget();
  // Destruction writes the placement, also when the application ends.
  try {
    SaveWindowPlacement();
  } catch (const QuillError&) {
    // Nothing can be shown while the window goes away; the next placement write may succeed.
  }
}

// Runs the action through Guarded with this window's prompts; callers treat a false result as the
// action not having finished, for example a refused move or post.
bool TMDIChild::Guard(const std::function<void()>& action) { return Guarded(prompts_, action); }

// Turns a member handler into a no-argument callable for a signal connection, so that each button
// and grid handler runs under Guard.
std::function<void()> TMDIChild::GuardedHandler(void (TMDIChild::*handler)()) {
  return [this, handler] { Guard([this, handler] { (this->*handler)(); }); };
}

// A 30 pixel strip in the palette's dark colour with white text: a 16x16 standard icon, then the
// title in bold, 2 points larger than the label font.
QWidget* TMDIChild::BuildHeader(const QString& title, QStyle::StandardPixmap icon) {
  auto* panel = new QFrame;
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Plain);
  panel->setFixedHeight(30);
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Dark));
  palette.setColor(QPalette::WindowText, Qt::white);
  panel->setPalette(palette);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(6, 0, 6, 0);
  auto* image = new QLabel;
  image->setPixmap(style()->standardIcon(icon).pixmap(16, 16));
  auto* label = new QLabel(title);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() + 2);
  label->setFont(font);
  layout->addWidget(image);
  layout->addWidget(label);
  layout->addStretch();
  return panel;
}

// Each (caption, field) pair becomes one grid row: caption in column 0, box in column 1, with
// column 2 left free for AddButton. Every box is bound to the channel field of that name through a
// FieldLink added to links_.
QWidget* TMDIChild::BuildPage(const std::vector<std::pair<const char*, const char*>>& boxes) {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->setVerticalSpacing(3);
  grid->setColumnStretch(1, 1);
  int row = 0;
  for (const auto& [label, field] : boxes) {
    auto* caption = new QLabel(label);
    const int index = RSSCDS().FieldIndex(field);
    QWidget* widget;
    FieldLink* link;
    // The links run their writes through Guard, so a value the table refuses is shown to the user.
    const auto guard = [this](const std::function<void()>& action) { return Guard(action); };
    if (std::string_view(field) == "language") {
      auto* combo = new QComboBox;
      combo->setEditable(true);
      combo->setObjectName("LanguageDBCB");
      for (const char* code : kLanguages) combo->addItem(code);
      // A code typed into the box is not added to the list, but it still reaches the field as the
      // box's text.
      combo->setInsertPolicy(QComboBox::NoInsert);
      link = new FieldLink(RSSCDS(), index, combo, guard);
      widget = combo;
    } else {
      auto* box = new QLineEdit;
      // Box names follow the field, for example "titleDBE" for title.
      box->setObjectName(QString::fromUtf8(field) + "DBE");
      if (IsReadOnlyBox(field)) {
        box->setReadOnly(true);
        // Click focus keeps these read-only boxes out of the Tab order.
        box->setFocusPolicy(Qt::ClickFocus);
      }
      link = new FieldLink(RSSCDS(), index, box, guard);
      widget = box;
    }
    caption->setBuddy(widget);
    links_.Add(link);
    grid->addWidget(caption, row, 0);
    grid->addWidget(widget, row, 1);
    ++row;
  }
  // An empty stretching row below the last box keeps the rows at the top of the page.
  grid->setRowStretch(row, 1);
  return page;
}

// Puts a "..." button in column 2 of the row that holds `field`'s box. The page must come from
// BuildPage with a QGridLayout; BoxOf searches the links of every page, so field names must differ
// across pages. When BoxOf gives no line edit, the page's combo box gives the row.
void TMDIChild::AddButton(QWidget* page, const char* field, const char* name, bool in_tab_order,
                          void (TMDIChild::*handler)()) {
  auto* grid = static_cast<QGridLayout*>(page->layout());
  QLineEdit* box = BoxOf(field);
  int row = 0, column = 0, row_span = 0, column_span = 0;
  grid->getItemPosition(
      grid->indexOf(box != nullptr ? static_cast<QWidget*>(box) : page->findChild<QComboBox*>()),
      &row, &column, &row_span, &column_span);
  auto* button = new QToolButton(page);
  button->setObjectName(name);
  button->setText("...");
  button->setFocusPolicy(in_tab_order ? Qt::StrongFocus : Qt::ClickFocus);
  // The click runs `handler` inside Guard.
  connect(button, &QToolButton::clicked, this, GuardedHandler(handler));
  grid->addWidget(button, row, 2);
}

// Lays out a vertical splitter: channel header and tabbed pages above, items header, grid and
// navigator below, then wires the grid's signals to the item table.
void TMDIChild::BuildWindow() {
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The tabs wrap onto more rows in a narrow window.
  channel_pages_ = new WrappingTabWidget;
  channel_pages_->setObjectName("ChannelPC");
  QWidget* general =
      BuildPage({{"Title*:", "title"}, {"Link*:", "link"}, {"Description*:", "description"}});
  AddButton(general, "link", "LinkPreviewButton", true, &TMDIChild::LinkPreviewButtonClick);
  AddButton(general, "description", "DescButton", true, &TMDIChild::DescButtonClick);
  QWidget* time = BuildPage({{"Publication Date:", "pubDate"},
                             {"Last Build Date:", "lastBuildDate"},
                             {"TTL (min):", "ttl"},
                             {"Skip Hours:", "skipHours"},
                             {"Skip Days:", "skipDays"}});
  AddButton(time, "pubDate", "PubDateButton", true, &TMDIChild::PubDateButtonClick);
  AddButton(time, "lastBuildDate", "LBDateButton", true, &TMDIChild::LBDateButtonClick);
  AddButton(time, "skipHours", "SkipHoursButton", true, &TMDIChild::SkipHoursButtonClick);
  AddButton(time, "skipDays", "SkipDaysButton", true, &TMDIChild::SkipDaysButtonClick);
  QWidget* image = BuildPage({{"Title:", "image_title"},
                              {"Width (px):", "width"},
                              {"Height (px):", "height"},
                              {"URL:", "url"},
                              {"Link:", "image_link"}});
  // The image and text input buttons take click focus only, unlike those on the General and Time
  // Info pages.
  AddButton(image, "url", "ImageURLButton", false, &TMDIChild::ImageURLButtonClick);
  AddButton(image, "image_link", "ImageLinkButton", false, &TMDIChild::ImageLinkButtonClick);
  QWidget* details = BuildPage({{"Language:", "language"},
                                {"Copyright:", "copyright"},
                                {"Managing Editor:", "managingEditor"},
                                {"WebMaster:", "webMaster"}});
  QWidget* cloud = BuildPage({{"Domain:", "cloud_domain"},
                              {"Register Procedure:", "registerProcedure"},
                              {"Path:", "path"},
                              {"Port:", "port"}});
  QWidget* text_input = BuildPage({{"Name:", "name"},
                                   {"Title:", "textInput_title"},
                                   {"Description:", "textInput_description"},
                                   {"Link:", "textInput_link"}});
  AddButton(text_input, "textInput_link", "TextLinkButton", false, &TMDIChild::TextLinkButtonClick);
  QWidget* extra = BuildPage({{"Category:", "category"},
                              {"Category Domain:", "category_domain"},
                              {"Docs:", "docs"},
                              {"Rating:", "rating"}});
  channel_pages_->addTab(general, "General");
  channel_pages_->addTab(time, "Time Info");
  channel_pages_->addTab(image, "Image");
  channel_pages_->addTab(details, "Details");
  channel_pages_->addTab(cloud, "Cloud");
  channel_pages_->addTab(text_input, "Text Input");
  channel_pages_->addTab(extra, "Extra");

  auto* top = new QWidget;
  auto* top_layout = new QVBoxLayout(top);
  top_layout->setContentsMargins(0, 0, 0, 0);
  top_layout->setSpacing(0);
  top_layout->addWidget(BuildHeader("Channel Details", QStyle::SP_FileDialogInfoView));
  top_layout->addWidget(channel_pages_);
  // A floor on the channel half, which the splitter cannot shrink away.
  channel_pages_->setMinimumHeight(173);

  auto* bottom = new QWidget;
  auto* bottom_layout = new QVBoxLayout(bottom);
  bottom_layout->setContentsMargins(0, 0, 0, 0);
  bottom_layout->setSpacing(0);
  bottom_layout->addWidget(BuildHeader("Channel Items", QStyle::SP_FileDialogListView));
  item_grid_ = new ItemGrid;
  item_grid_->setObjectName("ItemDBG");
  item_model_ = new ItemGridModel(
      ItemCDS(), [this](const std::function<void()>& action) { return Guard(action); }, this);
  item_grid_->setModel(item_model_);
  // Description and date cells get a "..." that emits ellipsisClicked, handled further down.
  item_grid_->SetEllipsisColumns({kItDescription, kItPubDate});
  // Each column starts at 100 pixels; LoadColWidths keeps these when nothing is stored.
  column_widths_.fill(100);
  connect(item_grid_->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int size) {
            // A hidden column reports size 0, which is skipped, so the column keeps its last width
            // for when it is shown again.
            if (size > 0 && column < kColumnCount) column_widths_[column] = size;
          });
  bottom_layout->addWidget(item_grid_, 1);
  navigator_ = new DataNavigator(
      &ItemCDS(), prompts_, [this](const std::function<void()>& action) { return Guard(action); });
  navigator_->setObjectName("ItemDBN");
  // The navigator's buttons take no focus: an open cell editor hands its text on first, or
  // drops it for Cancel.
  navigator_->SetBeforeAction([this](DataNavigator::Button button) {
    // Other buttons get CommitPendingInput's result, which is false when the grid editor, a
    // channel box or a tool window refused its text.
    if (button == DataNavigator::kCancel) {
      item_grid_->RevertEditor();
      return true;
    }
    return CommitPendingInput();
  });
  // A click on the navigator leaves the keys with the grid; the window frame would take them.
  navigator_->setFocusPolicy(Qt::ClickFocus);
  // Keys meant for the navigator go to the grid.
  navigator_->setFocusProxy(item_grid_);
  navigator_->setFixedHeight(27);
  bottom_layout->addWidget(navigator_);

  splitter_ = new QSplitter(Qt::Vertical);
  splitter_->setObjectName("Splitter1");
  splitter_->setHandleWidth(3);
  // Neither half can be dragged down to nothing.
  splitter_->setChildrenCollapsible(false);
  splitter_->addWidget(top);
  splitter_->addWidget(bottom);
  // Extra height goes to the items half.
  splitter_->setStretchFactor(1, 1);
  layout->addWidget(splitter_);
  setWidget(content);

  // Dataset to grid through cursorMoved, grid to dataset through currentChanged; following_cursor_
  // keeps each side from echoing the other.
  connect(item_model_, &ItemGridModel::cursorMoved, this, &TMDIChild::FollowCursor);
  connect(item_grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TMDIChild::OnGridCurrentChanged);
  // The "..." of a cell starts from the cell's value with what was typed into it.
  connect(item_grid_, &ItemGrid::ellipsisClicked, this, [this](const QModelIndex& index) {
    if (CommitPendingInput()) Guard([&] { ItemDBGEditButtonClick(index); });
  });
  // A double click on a cell or on a row header opens the host's item inspector.
  connect(item_grid_, &QTableView::doubleClicked, this,
          GuardedHandler(&TMDIChild::ItemDBGDblClick));
  connect(item_grid_->verticalHeader(), &QHeaderView::sectionDoubleClicked, this,
          GuardedHandler(&TMDIChild::ItemDBGDblClick));
  connect(item_grid_, &ItemGrid::insertRequested, this,
          [this] { Guard([this] { ItemCDS().Insert(); }); });
  connect(item_grid_, &ItemGrid::deleteRequested, this,
          GuardedHandler(&TMDIChild::DeleteSelectedItems));
  // Typing into a cell of the current record puts the table into edit mode unless it is already
  // editing; a cell on another row starts no edit.
  connect(item_grid_, &ItemGrid::cellTyped, this, [this](int row) {
    Guard([&] {
      if (!ItemCDS().Editing() && ItemCDS().RecNo() == row) ItemCDS().Edit();
    });
  });
  // Esc outside a cell editor drops the row's pending edit or insertion.
  connect(item_grid_, &ItemGrid::cancelRequested, this, [this] {
    Guard([this] {
      // Outside an edit Esc does nothing.
      if (ItemCDS().Editing()) ItemCDS().Cancel();
    });
  });
}

// Widths are applied before visibility, because a column that visibility shows takes its width
// from column_widths_. The placement reads parentWidget() as the workspace, so the window must
// already have one.
void TMDIChild::Initialize() {
  LoadWindowPlacement();
  LoadColWidths();
  LoadColVisibility();
  FollowCursor(ItemCDS().RecNo());
}

// Linear search of the links by field name; null when no link has that field.
QLineEdit* TMDIChild::BoxOf(const std::string& field) const {
  for (FieldLink* link : links_.links()) {
    if (document_.RSSCDS().Field(link->field()).name == field) return link->box();
  }
  return nullptr;
}

// The text as it stands in the box, typing not yet submitted included; empty when no link has the
// field.
std::string TMDIChild::BoxText(const std::string& field) const {
  for (FieldLink* link : links_.links()) {
    if (document_.RSSCDS().Field(link->field()).name == field) return link->Text();
  }
  return {};
}

// Finds a button by the object name AddButton gave it, for example "DescButton".
QToolButton* TMDIChild::ButtonNamed(const QString& name) const {
  return findChild<QToolButton*>(name);
}

// --- The grid and the cursor -------------------------------------------------------------

void TMDIChild::FollowCursor(int row) {
  // Changing the selection below emits currentChanged; this flag makes that re-entry and
  // OnGridCurrentChanged return at once.
  if (following_cursor_) return;
  following_cursor_ = true;
  // A negative row, meaning no current record, leaves the grid as it is.
  if (row >= 0) {
    // Keeps the grid's current column; with no current index, -1 becomes column 0.
    const int column = std::max(0, item_grid_->currentIndex().column());
    const QModelIndex index = item_model_->index(row, column);
    QItemSelectionModel* selection = item_grid_->selectionModel();
    // With rows 2 to 5 selected, a cursor moving to row 4 keeps the selection (NoUpdate), while
    // one moving to row 8 clears it and selects that row alone.
    if (item_grid_->currentIndex().row() != row || !selection->hasSelection()) {
      // A row inside the selection becomes current without undoing the selection.
      selection->setCurrentIndex(index, selection->rowIntersectsSelection(row, {})
                                            ? QItemSelectionModel::NoUpdate
                                            : QItemSelectionModel::ClearAndSelect);
    }
    item_grid_->scrollTo(index);
  }
  following_cursor_ = false;
}

void TMDIChild::OnGridCurrentChanged(const QModelIndex& current, const QModelIndex&) {
  // While the table removes or inserts rows the view moves its current row by itself; the
  // table's cursor is not moved in the middle of that change, the grid follows it afterwards.
  if (following_cursor_ || !current.isValid() || item_model_->InTableChange()) return;
  DataSet& items = ItemCDS();
  // Already on that record, for example after FollowCursor set this current index.
  if (current.row() == items.RecNo()) return;
  // The record the user chose, even where ending the edit shifts it by a row.
  Guard([&] { items.MoveToRecordAt(current.row()); });
  if (items.RecNo() != item_grid_->currentIndex().row()) {
    // The move was refused (a post failed): the grid goes back to the record being edited.
    QTimer::singleShot(0, this, [this] { Guard([this] { FollowCursor(ItemCDS().RecNo()); }); });
  }
}

QList<int> TMDIChild::SelectedItemRows() const { return item_grid_->SelectedRows(); }

bool TMDIChild::HasSelectedItems() const { return item_grid_->HasSelectedRows(); }

// Empty when nothing is selected. The table's state and record are read before CheckBrowseMode
// ends the edit, since the remapping depends on both. An unchanged new row is dropped: with it at
// row 3 and rows {1, 3, 5} chosen, the result is {1, 4}. A posted edit remaps each row through
// ItemGridModel::MovedRow from the old and new place of the record. The result is ascending.
std::vector<int> TMDIChild::ItemRowsToWorkOn() {
  if (!HasSelectedItems()) return {};
  // The rows are taken as the user chose them, then followed to where ending the pending edit
  // puts their records: a post moves the edited record to its sorted place, and a new row left
  // unchanged goes away with nothing chosen in its place.
  DataSet& items = ItemCDS();
  const QList<int> chosen = SelectedItemRows();
  const DataSetState state = items.state();
  const bool dropped = state == DataSetState::kInsert && !items.BufferModified();
  const int from = items.RecNo();
  items.CheckBrowseMode();
  std::vector<int> rows;
  rows.reserve(static_cast<size_t>(chosen.size()));
  for (const int row : chosen) {
    if (state == DataSetState::kBrowse) {
      rows.push_back(row);
    } else if (dropped) {
      if (row != from) rows.push_back(row > from ? row - 1 : row);
    } else {
      rows.push_back(ItemGridModel::MovedRow(row, from, items.RecNo()));
    }
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Nothing happens on an empty table. The question counts the selection as the user made it, before
// the pending edit ends.
void TMDIChild::DeleteSelectedItems() {
  if (ItemCDS().IsEmpty()) return;
  const bool chosen = HasSelectedItems();
  const QString question =
      chosen && SelectedItemRows().size() >= 2 ? "Delete all selected records?" : "Delete record?";
  if (!prompts_.AskOkCancel(question)) return;
  Guard([&] {
    const std::vector<int> rows = ItemRowsToWorkOn();
    if (chosen && rows.empty()) return;  // the chosen row was an unchanged new one, now gone
    WorkProgress work(this, QString::fromUtf8(res::kDeletingItems));
    // Progress goes through the WorkProgress dialog, whose Report result the callback passes back
    // to DeleteItems.
    DeleteItems(document_, rows,
                [&work](size_t done, size_t total) { return work.Report(done, total); });
  });
  // Runs after a failed deletion too, once the user has confirmed.
  HighlightCurrentItem();
}

// Leaves exactly the current cell selected, or nothing when there is no current cell.
void TMDIChild::HighlightCurrentItem() {
  if (item_grid_->currentIndex().isValid()) {
    item_grid_->selectionModel()->select(item_grid_->currentIndex(),
                                         QItemSelectionModel::ClearAndSelect);
  } else {
    item_grid_->clearSelection();
  }
}

// --- Buttons --------------------------------------------------------------------------------

void TMDIChild::SetChannelField(const char* field, const std::string& text, bool as_text) {
  // One edit, set and post on the channel record. as_text goes through the field's text
  // conversion; otherwise an empty string is stored as an empty Value and any other text as a
  // Value holding it.
  Guard([&] {
    DataSet& channel = RSSCDS();
    channel.Edit();
    if (as_text) {
      channel.SetText(field, text);
    } else {
      channel.SetValue(field, text.empty() ? Value{} : Value{text});
    }
    channel.Post();
  });
}

// Each preview takes the URL typed in the box, submitted or not; all four fields have line edits
// built in BuildWindow.
void TMDIChild::LinkPreviewButtonClick() { dialogs_.PreviewURL(S(BoxOf("link")->text())); }
void TMDIChild::ImageURLButtonClick() { dialogs_.PreviewURL(S(BoxOf("url")->text())); }
void TMDIChild::ImageLinkButtonClick() { dialogs_.PreviewURL(S(BoxOf("image_link")->text())); }
void TMDIChild::TextLinkButtonClick() { dialogs_.PreviewURL(S(BoxOf("textInput_link")->text())); }

void TMDIChild::DescButtonClick() {
  // Starts from the box's text, so typing that has not reached the table yet is edited too.
  std::string text = BoxText("description");
  if (dialogs_.GetText(text)) SetChannelField("description", text, true);
}

void TMDIChild::PubDateButtonClick() {
  std::string date = RSSCDS().AsString("pubDate");
  if (dialogs_.GetDateTime(date)) SetChannelField("pubDate", date, true);
}

void TMDIChild::LBDateButtonClick() {
  std::string date = RSSCDS().AsString("lastBuildDate");
  if (dialogs_.GetDateTime(date)) SetChannelField("lastBuildDate", date, true);
}

void TMDIChild::SkipHoursButtonClick() {
  std::string list = RSSCDS().DisplayText("skipHours");
  if (dialogs_.GetSkipHours(list)) {
    // The comma list the dialog returns is stored through CommaListToTagList with the tag name
    // "hour", as a value rather than as text.
    SetChannelField("skipHours", CommaListToTagList(list, "hour"), false);
  }
}

void TMDIChild::SkipDaysButtonClick() {
  std::string list = RSSCDS().DisplayText("skipDays");
  if (dialogs_.GetSkipDays(list))
    SetChannelField("skipDays", CommaListToTagList(list, "day"), false);
}

// Moves the table to the cell's record first and stops when that move fails. Date cells open the
// date dialog, description cells the text dialog, and each accepted result is posted at once; any
// other column does nothing.
void TMDIChild::ItemDBGEditButtonClick(const QModelIndex& index) {
  DataSet& items = ItemCDS();
  if (!index.isValid()) return;
  if (items.RecNo() != index.row() && !Guard([&] { items.MoveTo(index.row()); })) return;
  const auto edit_set_post = [&](const char* field, const std::string& text) {
    Guard([&] {
      items.Edit();
      items.SetText(field, text);
      items.Post();
    });
  };
  if (index.column() == kItPubDate) {
    std::string date = items.AsString("pubDate");
    if (dialogs_.GetDateTime(date)) edit_set_post("pubDate", date);
  }
  if (index.column() == kItDescription) {
    std::string text = items.AsString("description");
    if (dialogs_.GetText(text)) edit_set_post("description", text);
  }
}

void TMDIChild::ItemDBGDblClick() {
  if (host_ != nullptr) host_->ShowItemInspector();
}

// --- Reading, writing, searching ------------------------------------------------------------

void TMDIChild::LoadOrClose(const std::function<void()>& load) {
  // A failed load closes the window, then passes the error on to the caller.
  try {
    load();
  } catch (const QuillError&) {
    close();
    throw;
  }
}

void TMDIChild::LoadRSSText(std::string text) {
  LoadOrClose([&] { quillcast::LoadRSSText(document_, std::move(text)); });
}

void TMDIChild::LoadFeedFile(const std::string& path) {
  LoadOrClose([&] { quillcast::LoadFeedFile(document_, path); });
}

// Box text is written into the channel record first, or typing not yet submitted would be left out
// of the file; a refused text throws and nothing is saved.
void TMDIChild::SaveToFile(const std::string& path) {
  links_.SubmitOrThrow();
  SaveFeedFile(document_, path);
}

// Grid editor, then channel boxes, then the host's tool windows; the first refusal stops the rest
// and gives false.
bool TMDIChild::CommitPendingInput() {
  return item_grid_->CommitEditor() && links_.Submit() &&
         (host_ == nullptr || host_->SubmitToolWindows(*this));
}

// As with saving, unsubmitted box text is pushed into the table first, or throws.
std::string TMDIChild::GetRSSText() {
  links_.SubmitOrThrow();
  return quillcast::GetRSSText(document_);
}

namespace {

// Without match case, both texts are compared in upper case; ASCII text takes a shortcut.
class TextMatcher {
 public:
  // When ignoring case the needle is stored in upper case, and it is noted whether it is pure
  // ASCII.
  TextMatcher(const QString& text, bool match_case) : match_case_(match_case) {
    needle_ = S(match_case ? text : text.toUpper());
    needle_ascii_ = std::all_of(needle_.begin(), needle_.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  }

  bool Matches(const std::string& hay) const {
    // An empty search text never matches, so such a search finds nothing.
    if (needle_.empty()) return false;
    if (match_case_) return hay.find(needle_) != std::string::npos;
    const bool hay_ascii = std::all_of(hay.begin(), hay.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // When both texts are ASCII, a byte-by-byte case-insensitive search avoids converting the
    // text; otherwise the text is upper-cased through QString and searched.
    if (hay_ascii && needle_ascii_) {
      return std::search(hay.begin(), hay.end(), needle_.begin(), needle_.end(),
                         [](char a, char b) { return ascii::Lower(a) == ascii::Lower(b); }) !=
             hay.end();
    }
    return S(Q(hay).toUpper()).find(needle_) != std::string::npos;
  }

 private:
  std::string needle_;
  bool needle_ascii_ = true;
  bool match_case_;
};

}  // namespace

// Looks for the text in the display text of every field of each record and returns whether one
// matched. A new search tests the current record first; a continued one steps past it before
// testing. Found: the cursor moves to that record; not found: it ends on the first or last record.
bool TMDIChild::SearchItems(const QString& text, bool match_case, bool new_search, bool downward) {
  DataSet& items = ItemCDS();
  const TextMatcher matcher(text, match_case);
  // The steps are worked out on row numbers and the cursor moves once at the end, so that a
  // search over a large feed does not redraw the grid at every item.
  int row = items.RecNo();
  bool bof = items.Bof();
  bool eof = items.Eof();
  const int last = items.RecordCount() - 1;
  bool moved = false;
  // Gives true when the search is done. Downward with last = 4 from row 4 it only sets eof and
  // gives true, without moving; a later call gives true at once.
  const auto step = [&] {
    if (last < 0) return true;
    if (downward) {
      if (eof) return true;
      bof = false;
      if (row == last) return eof = true;
      ++row;
    } else {
      if (bof) return true;
      eof = false;
      if (row == 0) return bof = true;
      --row;
    }
    moved = true;
    return false;
  };
  const auto matches = [&](int r) {
    for (int field = 0; field < items.FieldCount(); ++field) {
      if (matcher.Matches(items.DisplayTextAt(r, field))) return true;
    }
    return false;
  };

  // Only a continued search ends a pending edit first.
  if (!new_search) items.CheckBrowseMode();
  // A new search already at the end flag in its direction has nothing to test.
  bool done = new_search ? (downward ? eof : bof) : step();
  bool found = false;
  while (!done && !found) {
    if (matches(row)) {
      found = true;
    } else {
      done = step();
    }
  }
  if (found || moved) {
    if (!found && downward && eof) {
      // Ran off the end: the cursor rests on the last record, or on the first when searching
      // upward.
      items.Last();
    } else if (!found && !downward && bof) {
      items.First();
    } else {
      items.MoveTo(row);
    }
  } else if (!new_search && ((downward && eof) || (!downward && bof))) {
    // A step at the end only raised the end flag.
    downward ? items.Next() : items.Prior();
  }
  return found;
}

// --- Closing ----------------------------------------------------------------------------------

bool TMDIChild::CloseQuery() {
  // What the user typed counts as a change, and a refused text keeps the window open.
  if (!CommitPendingInput()) return false;
  if (!document_.HasUnsavedChanges()) return true;
  // The file name is what follows the caption's last "/" or ":": "C:/feeds/news.xml" gives
  // "news.xml", and a caption with neither is taken whole.
  const QString caption = Caption();
  const QString name =
      caption.mid(std::max(caption.lastIndexOf('/'), caption.lastIndexOf(':')) + 1);
  switch (prompts_.AskYesNoCancel("Do you want to save the changes to " + name)) {
    case Prompts::Answer::kYes: {
      bool saved_or_cancelled = false;
      // Closing is allowed only when SaveDocument returned without an error; with no host the
      // window closes unsaved.
      const bool ok = Guard([&] {
        if (host_ != nullptr) host_->SaveDocument(*this);
        saved_or_cancelled = true;
      });
      return ok && saved_or_cancelled;
    }
    case Prompts::Answer::kNo:
      return true;
    case Prompts::Answer::kCancel:
      break;
  }
  return false;
}

void TMDIChild::closeEvent(QCloseEvent* event) {
  // When the whole application closes, no question is asked and no setting is written here.
  if (closing_with_application_) {
    event->accept();
    return;
  }
  if (!CloseQuery()) {
    event->ignore();
    return;
  }
  // A failure writing the column widths or the reopen list keeps the window open.
  const bool ok = Guard([this] {
    SaveColWidths();
    if (host_ != nullptr) host_->AddToReopenList(Caption());
  });
  if (!ok) {
    event->ignore();
    return;
  }
  // Accepting the close deletes the window, through WA_DeleteOnClose.
  QMdiSubWindow::closeEvent(event);
}

// --- Settings (section ChildForm) -------------------------------------------------------------

void TMDIChild::LoadWindowPlacement() {
  ProfileFile ini(settings_path_);
  const int state = ini.ReadInteger(kSection, "ChildFormWindowState", 2);
  if (state == 0) {
    // The window is put into the normal state first, so the stored rectangle sets its normal
    // geometry.
    showNormal();
    // Kept inside the workspace: a stored placement may be off it or larger than it.
    const QWidget* workspace = parentWidget();
    setGeometry(ReadPlacement(ini, kSection, "ChildForm", geometry(),
                              workspace != nullptr ? workspace->rect() : QRect()));
  } else if (state == 1) {
    showMinimized();
  } else {
    showMaximized();
  }
}

void TMDIChild::SaveWindowPlacement() {
  ProfileFile ini(settings_path_);
  WritePlacement(ini, kSection, "ChildForm", *this);
}

// One number per column in order, for example "120,100,80".
QString TMDIChild::GetColWidthsText() const {
  QStringList widths;
  for (int width : column_widths_) widths << QString::number(width);
  return widths.join(',');
}

// "True" or "False" per column, in column order.
QString TMDIChild::GetColVisibilityText() const {
  QStringList visible;
  for (int column = 0; column < kColumnCount; ++column) {
    visible << (item_grid_->isColumnHidden(column) ? "False" : "True");
  }
  return visible.join(',');
}

// Entries past kColumnCount are ignored and missing ones leave their columns as they are; an entry
// that is no number gives 100, so "120,x" yields 120 and 100. Hidden columns only have the width
// remembered, for when they are shown.
void TMDIChild::ApplyColWidthsText(const QString& text) {
  const QStringList entries = CommaEntries(text);
  for (int column = 0; column < entries.size() && column < kColumnCount; ++column) {
    bool ok = false;
    const int width = entries[column].toInt(&ok);
    column_widths_[column] = ok ? width : 100;
    if (!item_grid_->isColumnHidden(column))
      item_grid_->setColumnWidth(column, column_widths_[column]);
  }
}

void TMDIChild::ApplyColVisibilityText(const QString& text) {
  const QStringList entries = CommaEntries(text);
  for (int column = 0; column < entries.size() && column < kColumnCount; ++column) {
    const QString& entry = entries[column];
    bool is_number = false;
    const int number = entry.toInt(&is_number);
    // A number counts as visible when not 0; any other entry counts as visible unless it is
    // "False" in any case, so "0" and "false" hide a column while "2" and "yes" show it.
    const bool visible = is_number ? number != 0 : entry.compare("False", Qt::CaseInsensitive) != 0;
    const bool was_hidden = item_grid_->isColumnHidden(column);
    item_grid_->setColumnHidden(column, !visible);
    // A column shown again gets its remembered width back.
    if (was_hidden && visible) item_grid_->setColumnWidth(column, column_widths_[column]);
  }
}

// With no stored entry the current widths are applied again, so nothing changes.
void TMDIChild::LoadColWidths() {
  ApplyColWidthsText(
      Q(ProfileFile(settings_path_).ReadString(kSection, "ColWidths", S(GetColWidthsText()))));
}

void TMDIChild::SaveColWidths() {
  ProfileFile(settings_path_).WriteString(kSection, "ColWidths", S(GetColWidthsText()));
}

void TMDIChild::LoadColVisibility() {
  ApplyColVisibilityText(Q(ProfileFile(settings_path_)
                               .ReadString(kSection, "ColVisibility", S(GetColVisibilityText()))));
}

// Written as the True/False list that ApplyColVisibilityText reads back.
void TMDIChild::SaveColVisibility() {
  ProfileFile(settings_path_).WriteString(kSection, "ColVisibility", S(GetColVisibilityText()));
}

}  // namespace quillcast
