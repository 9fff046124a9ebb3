#include "editors/PodcastUnit.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "common/Error.h"
#include "common/ProfileFile.h"
#include "common/ResourceStr.h"
#include "common/qt/DialogButtons.h"
#include "common/qt/ErrorGuard.h"
#include "common/qt/QtText.h"
#include "editors/PodcastTags.h"
#include "feed/PodcastCategories.h"
#include "feed/PodcastValues.h"
#include "feed/ui/DataNavigator.h"
#include "feed/ui/EditDialogs.h"
#include "feed/ui/ExtensionLink.h"
#include "feed/ui/FieldLink.h"

namespace quillcast {
namespace {

constexpr char kSection[] = "PodcastForm";
constexpr int kDesignWidth = 380;
constexpr int kDesignHeight = 560;

ExtStep ITunes(const char* local, int index = 0) { return {xmlns::kITunes, local, index}; }
ExtStep Podcast(const char* local) { return {xmlns::kPodcast, local}; }
const ExtStep kSelfLink{xmlns::kAtom, "link", 0, "rel", "self"};
const ExtStep kShowNotes{xmlns::kContent, "encoded"};

// Episode and season numbers are whole numbers from 1.
std::function<void(const std::string&)> PositiveNumber(const char* label) {
  return [label](const std::string& text) {
    static const QRegularExpression kDigits("^[0-9]{1,9}$");
    if (!kDigits.match(Q(text)).hasMatch() || std::stoi(text) == 0) {
      throw QuillError(Format(res::kInvalidInteger, {text, label}));
    }
  };
}

void CheckDuration(const std::string& text) {
  if (!IsDurationText(text)) throw QuillError(Format(res::kInvalidDuration, {text}));
}

// A list box in the scrolling pages turns its value with the wheel only once the user has
// put the focus in it; otherwise the wheel scrolls the page as it passes over the box.
class PageComboBox : public QComboBox {
 public:
  PageComboBox() { setFocusPolicy(Qt::StrongFocus); }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    if (!hasFocus()) {
      event->ignore();
      return;
    }
    QComboBox::wheelEvent(event);
  }
};

int GuidField() {
  const auto& fields = FeedDocument::ItemFieldDefs();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name == "guid") return static_cast<int>(i);
  }
  return kItGuid;
}

}  // namespace

TPodcastForm::TPodcastForm(std::string settings_path, Prompts& prompts, EditDialogs& dialogs,
                           QWidget* parent)
    : ToolWindow(parent),
      settings_path_(std::move(settings_path)),
      prompts_(prompts),
      dialogs_(dialogs) {
  setWindowTitle("Podcast");
  setObjectName("PodcastForm");
  resize(kDesignWidth, kDesignHeight);

  auto* header = new QFrame(this);
  header->setObjectName("HeaderPanel");
  header->setFixedHeight(30);
  auto* header_layout = new QHBoxLayout(header);
  header_layout->setContentsMargins(4, 4, 4, 4);
  auto* icon = new QLabel(header);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(16, 16));
  auto* title = new QLabel(res::kPodcastDetails, header);
  QFont font = title->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() + 1);
  title->setFont(font);
  navigator_ = new DataNavigator(
      nullptr, prompts_, [this](const std::function<void()>& action) { return Guard(action); },
      header);
  navigator_->setObjectName("DBNavigator");
  for (auto b : {DataNavigator::kFirst, DataNavigator::kLast, DataNavigator::kInsert,
                 DataNavigator::kDelete}) {
    navigator_->HideButton(b);
  }
  for (auto b : {DataNavigator::kPrior, DataNavigator::kNext, DataNavigator::kPost,
                 DataNavigator::kCancel}) {
    navigator_->button(b)->setMinimumSize(0, 0);
    navigator_->button(b)->setFixedSize(20, 21);
  }
  // Text typed into a box reaches its record before the navigator acts.
  navigator_->SetBeforeAction([this](DataNavigator::Button button) {
    if (button == DataNavigator::kCancel) {
      RevertTypedText();
      return true;
    }
    return CommitTypedText();
  });
  header_layout->addWidget(icon);
  header_layout->addWidget(title);
  header_layout->addStretch();
  header_layout->addWidget(navigator_);

  pages_ = new QTabWidget(this);
  pages_->setObjectName("PageControl");
  pages_->addTab(BuildShowPage(), "Show");
  pages_->addTab(BuildEpisodePage(), "Episode");
  connect(pages_, &QTabWidget::currentChanged, this, [this] { FollowPage(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(header);
  layout->addWidget(pages_, 1);
  SetDocument(nullptr);
  LoadSettings();
}

TPodcastForm::~TPodcastForm() {
  for (auto* links : {&show_links_, &episode_links_}) {
    for (ExtensionLink* link : *links) link->SetTable(nullptr, nullptr);
  }
  guid_link_->Detach();
}

bool TPodcastForm::Guard(const std::function<void()>& action) { return Guarded(prompts_, action); }

template <typename Box>
ExtensionLink* TPodcastForm::Bind(Box* box, bool episode, ExtPath path, const char* attribute) {
  auto* link =
      new ExtensionLink(std::move(path), attribute, box,
                        [this](const std::function<void()>& action) { return Guard(action); });
  (episode ? episode_links_ : show_links_).push_back(link);
  return link;
}

QLineEdit* TPodcastForm::NewBox(const char* name) {
  auto* box = new QLineEdit;
  box->setObjectName(name);
  return box;
}

QComboBox* TPodcastForm::NewCombo(const char* name, const QStringList& entries) {
  auto* box = new PageComboBox;
  box->setObjectName(name);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->addItem(QString());
  box->addItems(entries);
  return box;
}

QToolButton* TPodcastForm::NewEllipsis(const char* name, void (TPodcastForm::*handler)()) {
  auto* button = new QToolButton;
  button->setObjectName(name);
  button->setText("...");
  button->setFixedSize(21, 21);
  button->setFocusPolicy(Qt::ClickFocus);
  connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
  return button;
}

QPushButton* TPodcastForm::NewButton(const char* name, const char* caption,
                                     void (TPodcastForm::*handler)()) {
  auto* button = new QPushButton(caption);
  button->setObjectName(name);
  connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  return button;
}

namespace {

QWidget* WithButton(QWidget* box, QWidget* button) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(box, 1);
  layout->addWidget(button);
  return row;
}

QFormLayout* NewForm(QWidget* parent) {
  auto* form = new QFormLayout(parent);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setRowWrapPolicy(QFormLayout::DontWrapRows);
  return form;
}

QWidget* Scrolled(QWidget* page, const char* name) {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(name);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(page);
  return scroll;
}

}  // namespace

QWidget* TPodcastForm::BuildShowPage() {
  auto* page = new QWidget;
  auto* form = NewForm(page);
  QLineEdit* image = NewBox("ImageEdit");
  Bind(image, false, {ITunes("image")}, "href")->SetRemoveWhenEmpty(true);
  form->addRow("Artwork URL:",
               WithButton(image, NewEllipsis("ImageButton", &TPodcastForm::ImageButtonClick)));
  QLineEdit* author = NewBox("AuthorEdit");
  Bind(author, false, {ITunes("author")});
  form->addRow("Author:", author);

  auto* owner = new QGroupBox("Owner");
  auto* owner_form = NewForm(owner);
  QLineEdit* owner_name = NewBox("OwnerNameEdit");
  Bind(owner_name, false, {ITunes("owner"), ITunes("name")});
  QLineEdit* owner_email = NewBox("OwnerEmailEdit");
  Bind(owner_email, false, {ITunes("owner"), ITunes("email")});
  owner_form->addRow("Name:", owner_name);
  owner_form->addRow("E-mail:", owner_email);
  form->addRow(owner);

  QComboBox* explicit_box = NewCombo("ExplicitCB", {"true", "false"});
  Bind(explicit_box, false, {ITunes("explicit")});
  form->addRow("Explicit:", explicit_box);
  QComboBox* type = NewCombo("TypeCB", {"episodic", "serial"});
  Bind(type, false, {ITunes("type")});
  form->addRow("Type:", type);

  auto* categories = new QGroupBox("Categories");
  auto* category_grid = new QGridLayout(categories);
  QStringList names;
  for (const PodcastCategory& category : PodcastCategories()) names << Q(category.name);
  for (int row = 0; row < kCategoryRows; ++row) {
    categories_[row] = NewCombo(qPrintable(QString("Category%1CB").arg(row + 1)), names);
    subcategories_[row] = NewCombo(qPrintable(QString("Subcategory%1CB").arg(row + 1)), {});
    ExtensionLink* category = Bind(categories_[row], false, {ITunes("category", row)}, "text");
    category->SetRemoveWhenEmpty(true);
    category->SetAfterWrite([this, row](const std::string& name) {
      // A subcategory of another category goes with the change.
      const ExtPath sub{ITunes("category", row), ITunes("category")};
      const auto stored = ExtAttribute(*document_, document_->RSSCDS(), sub, "text");
      const PodcastCategory* listed = FindPodcastCategory(name);
      if (stored && listed != nullptr && !HasPodcastSubcategory(*listed, *stored)) {
        RemoveExt(*document_, document_->RSSCDS(), sub);
      }
    });
    connect(categories_[row], &QComboBox::currentTextChanged, this,
            [this, row] { FillSubcategories(row); });
    ExtensionLink* sub =
        Bind(subcategories_[row], false, {ITunes("category", row), ITunes("category")}, "text");
    sub->SetRemoveWhenEmpty(true);
    sub->SetCheck([this, row](const std::string&) {
      if (!ExtAttribute(*document_, document_->RSSCDS(), {ITunes("category", row)}, "text")) {
        throw QuillError(res::kCategoryFirst);
      }
    });
    category_grid->addWidget(categories_[row], row, 0);
    category_grid->addWidget(subcategories_[row], row, 1);
  }
  form->addRow(categories);

  QLineEdit* subtitle = NewBox("SubtitleEdit");
  Bind(subtitle, false, {ITunes("subtitle")});
  form->addRow("Subtitle:", subtitle);
  QLineEdit* summary = NewBox("SummaryEdit");
  Bind(summary, false, {ITunes("summary")});
  form->addRow("Summary:", summary);
  QLineEdit* keywords = NewBox("KeywordsEdit");
  Bind(keywords, false, {ITunes("keywords")});
  form->addRow("Keywords:", keywords);
  QLineEdit* new_feed = NewBox("NewFeedURLEdit");
  Bind(new_feed, false, {ITunes("new-feed-url")});
  form->addRow("New feed URL:", new_feed);
  QComboBox* block = NewCombo("BlockCB", {"Yes"});
  Bind(block, false, {ITunes("block")});
  form->addRow("Block:", block);
  QComboBox* complete = NewCombo("CompleteCB", {"Yes"});
  Bind(complete, false, {ITunes("complete")});
  form->addRow("Complete:", complete);
  QLineEdit* self = NewBox("FeedURLEdit");
  Bind(self, false, {kSelfLink}, "href")->SetRemoveWhenEmpty(true);
  form->addRow("Feed URL:", self);
  QLineEdit* guid = NewBox("PodcastGuidEdit");
  Bind(guid, false, {Podcast("guid")});
  QPushButton* generate =
      NewButton("PodcastGuidButton", "Generate", &TPodcastForm::PodcastGuidButtonClick);
  form->addRow("Podcast GUID:", WithButton(guid, generate));
  connect(guid, &QLineEdit::textChanged, this, &TPodcastForm::UpdateGenerateButtons);

  auto* locked = new QGroupBox("Locked");
  auto* locked_form = NewForm(locked);
  QComboBox* locked_box = NewCombo("LockedCB", {"yes", "no"});
  Bind(locked_box, false, {Podcast("locked")});
  QLineEdit* locked_owner = NewBox("LockedOwnerEdit");
  Bind(locked_owner, false, {Podcast("locked")}, "owner");
  locked_form->addRow("Locked:", locked_box);
  locked_form->addRow("Owner:", locked_owner);
  form->addRow(locked);

  auto* funding = new QGroupBox("Funding");
  auto* funding_form = NewForm(funding);
  QLineEdit* funding_url = NewBox("FundingURLEdit");
  Bind(funding_url, false, {Podcast("funding")}, "url")->SetRemoveWhenEmpty(true);
  QLineEdit* funding_text = NewBox("FundingTextEdit");
  Bind(funding_text, false, {Podcast("funding")});
  funding_form->addRow("URL:", funding_url);
  funding_form->addRow("Text:", funding_text);
  form->addRow(funding);
  return Scrolled(page, "ShowTS");
}

QWidget* TPodcastForm::BuildEpisodePage() {
  auto* page = new QWidget;
  auto* form = NewForm(page);
  QLineEdit* title = NewBox("EpisodeTitleEdit");
  Bind(title, true, {ITunes("title")});
  form->addRow("Episode title:", title);
  QLineEdit* duration = NewBox("DurationEdit");
  Bind(duration, true, {ITunes("duration")})->SetCheck(CheckDuration);
  form->addRow("Duration:", duration);
  QLineEdit* number = NewBox("EpisodeEdit");
  Bind(number, true, {ITunes("episode")})->SetCheck(PositiveNumber("Episode"));
  form->addRow("Episode:", number);
  QLineEdit* season = NewBox("SeasonEdit");
  Bind(season, true, {ITunes("season")})->SetCheck(PositiveNumber("Season"));
  form->addRow("Season:", season);
  QComboBox* type = NewCombo("EpisodeTypeCB", {"full", "trailer", "bonus"});
  Bind(type, true, {ITunes("episodeType")});
  form->addRow("Episode type:", type);
  QComboBox* explicit_box = NewCombo("EpisodeExplicitCB", {"true", "false"});
  Bind(explicit_box, true, {ITunes("explicit")});
  form->addRow("Explicit:", explicit_box);
  QLineEdit* image = NewBox("EpisodeImageEdit");
  Bind(image, true, {ITunes("image")}, "href")->SetRemoveWhenEmpty(true);
  form->addRow(
      "Artwork URL:",
      WithButton(image, NewEllipsis("EpisodeImageButton", &TPodcastForm::EpisodeImageButtonClick)));
  QComboBox* block = NewCombo("EpisodeBlockCB", {"Yes"});
  Bind(block, true, {ITunes("block")});
  form->addRow("Block:", block);

  auto* transcript = new QGroupBox("Transcript");
  auto* transcript_form = NewForm(transcript);
  QLineEdit* transcript_url = NewBox("TranscriptURLEdit");
  Bind(transcript_url, true, {Podcast("transcript")}, "url")->SetRemoveWhenEmpty(true);
  QComboBox* transcript_type =
      NewCombo("TranscriptTypeCB",
               {"text/vtt", "application/x-subrip", "application/json", "text/html", "text/plain"});
  Bind(transcript_type, true, {Podcast("transcript")}, "type");
  transcript_form->addRow("URL:", transcript_url);
  transcript_form->addRow("Type:", transcript_type);
  form->addRow(transcript);

  auto* chapters = new QGroupBox("Chapters");
  auto* chapters_form = NewForm(chapters);
  QLineEdit* chapters_url = NewBox("ChaptersURLEdit");
  Bind(chapters_url, true, {Podcast("chapters")}, "url")->SetRemoveWhenEmpty(true);
  QComboBox* chapters_type = NewCombo("ChaptersTypeCB", {"application/json+chapters"});
  Bind(chapters_type, true, {Podcast("chapters")}, "type");
  chapters_form->addRow("URL:", chapters_url);
  chapters_form->addRow("Type:", chapters_type);
  form->addRow(chapters);

  QLineEdit* notes = NewBox("ShowNotesEdit");
  Bind(notes, true, {kShowNotes});
  form->addRow("Show notes:", WithButton(notes, NewEllipsis("ShowNotesButton",
                                                            &TPodcastForm::ShowNotesButtonClick)));

  QLineEdit* guid = NewBox("GuidEdit");
  const int guid_field = GuidField();
  guid_link_ = new FieldLink(
      nullptr, FeedDocument::ItemFieldDefs()[static_cast<size_t>(guid_field)], guid_field, guid,
      [this](const std::function<void()>& action) { return Guard(action); });
  QPushButton* generate = NewButton("GuidButton", "Generate", &TPodcastForm::GuidButtonClick);
  form->addRow("GUID:", WithButton(guid, generate));
  connect(guid, &QLineEdit::textChanged, this, &TPodcastForm::UpdateGenerateButtons);
  return Scrolled(page, "EpisodeTS");
}

void TPodcastForm::SetDocument(FeedDocument* document) {
  document_ = document;
  DataSet* channel = document != nullptr ? &document->RSSCDS() : nullptr;
  DataSet* items = document != nullptr ? &document->ItemCDS() : nullptr;
  for (ExtensionLink* link : show_links_) link->SetTable(document, channel);
  for (ExtensionLink* link : episode_links_) link->SetTable(document, items);
  guid_link_->SetTable(items);
  for (int row = 0; row < kCategoryRows; ++row) FillSubcategories(row);
  FollowPage();
  UpdateGenerateButtons();
}

void TPodcastForm::FollowPage() {
  // The channel is one record: there is nothing to step through on the Show page.
  const bool episode = pages_->currentIndex() == 1;
  navigator_->button(DataNavigator::kPrior)->setVisible(episode);
  navigator_->button(DataNavigator::kNext)->setVisible(episode);
  if (document_ == nullptr) {
    navigator_->SetTable(nullptr);
    return;
  }
  navigator_->SetTable(pages_->currentIndex() == 0 ? &document_->RSSCDS() : &document_->ItemCDS());
}

void TPodcastForm::FillSubcategories(int row) {
  QComboBox* sub = subcategories_[static_cast<size_t>(row)];
  const QString current = sub->currentText();
  const PodcastCategory* category =
      FindPodcastCategory(S(categories_[static_cast<size_t>(row)]->currentText()));
  QSignalBlocker blocker(sub);
  sub->clear();
  sub->addItem(QString());
  if (category != nullptr) {
    for (std::string_view name : category->subcategories) sub->addItem(Q(name));
  }
  sub->setCurrentText(current);
}

void TPodcastForm::UpdateGenerateButtons() {
  if (auto* button = ButtonNamed("PodcastGuidButton")) {
    button->setEnabled(document_ != nullptr && BoxNamed("PodcastGuidEdit")->text().isEmpty());
  }
  if (auto* button = ButtonNamed("GuidButton")) {
    button->setEnabled(document_ != nullptr && BoxNamed("GuidEdit")->text().isEmpty());
  }
}

bool TPodcastForm::CommitTypedText() {
  for (auto* links : {&show_links_, &episode_links_}) {
    for (ExtensionLink* link : *links) {
      if (!link->Commit()) return false;
    }
  }
  return guid_link_->Commit();
}

void TPodcastForm::RevertTypedText() {
  for (auto* links : {&show_links_, &episode_links_}) {
    for (ExtensionLink* link : *links) link->Refresh(true);
  }
  guid_link_->Refresh(true);
}

QLineEdit* TPodcastForm::BoxNamed(const QString& name) const {
  if (auto* box = findChild<QLineEdit*>(name)) return box;
  if (auto* combo = findChild<QComboBox*>(name)) return combo->lineEdit();
  return nullptr;
}

QComboBox* TPodcastForm::ComboNamed(const QString& name) const {
  return findChild<QComboBox*>(name);
}

QAbstractButton* TPodcastForm::ButtonNamed(const QString& name) const {
  return findChild<QAbstractButton*>(name);
}

void TPodcastForm::ImageButtonClick() { dialogs_.PreviewURL(S(BoxNamed("ImageEdit")->text())); }

void TPodcastForm::EpisodeImageButtonClick() {
  dialogs_.PreviewURL(S(BoxNamed("EpisodeImageEdit")->text()));
}

void TPodcastForm::PodcastGuidButtonClick() {
  if (document_ == nullptr) return;
  Guard([this] {
    const QString feed_url = BoxNamed("FeedURLEdit")->text().trimmed();
    if (feed_url.isEmpty()) throw QuillError(res::kNoFeedURL);
    if (!CommitTypedText()) return;
    DataSet& channel = document_->RSSCDS();
    if (ExtText(*document_, channel, {Podcast("guid")}).value_or("").empty()) {
      SetExtText(*document_, channel, {Podcast("guid")}, S(PodcastGuidFor(feed_url)));
    }
    channel.Post();
  });
}

void TPodcastForm::ShowNotesButtonClick() {
  if (document_ == nullptr) return;
  std::string text = S(BoxNamed("ShowNotesEdit")->text());
  if (!dialogs_.GetText(text)) return;
  Guard([&] {
    DataSet& items = document_->ItemCDS();
    SetExtText(*document_, items, {kShowNotes}, text);
    items.Post();
  });
}

void TPodcastForm::GuidButtonClick() {
  if (document_ == nullptr) return;
  Guard([this] {
    if (!CommitTypedText()) return;
    DataSet& items = document_->ItemCDS();
    if (!items.IsEmpty() && !items.AsString("guid").empty()) return;
    items.Edit();
    items.SetText("guid", S(NewEpisodeGuid()));
    items.SetValue("isPermaLink", false);
    items.Post();
  });
}

void TPodcastForm::LoadSettings() {
  // By default it stands left of the inspector.
  LoadPlacement(
      settings_path_, kSection, "",
      [](const QRect& screen) {
        return QRect(std::max(0, screen.width() - 326 - kDesignWidth), 72, kDesignWidth,
                     kDesignHeight);
      },
      false);
}

void TPodcastForm::SaveSettings() { SavePlacement(settings_path_, kSection, ""); }

void TPodcastForm::closeEvent(QCloseEvent* event) {
  // Closing the frame only hides the window; its placement is stored while it still shows.
  Guard([this] { SaveSettings(); });
  event->accept();
}

}  // namespace quillcast
