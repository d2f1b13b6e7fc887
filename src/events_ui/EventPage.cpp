#include "events_ui/EventPage.h"

#include "app_base_ui/Hints.h"
#include "events_ui/EventPropertiesForm.h"
#include "events_ui/EventTextValidator.h"
#include "events_ui/NewEventForm.h"
#include "support/HelpRequest.h"
#include "support/StringUtils.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

enum TColumn { ciName, ciQuantity, ciTrigger, ciFireCount, ciActions };

// Captions sort with the locale's collation, case-sensitive (lower case before upper case of
// the same letter in most locales).
bool CaptionLess(const QString &a, const QString &b) {
  // One collator for all comparisons of a sort; made anew only when the locale changed.
  static QLocale collatorLocale;
  static QCollator collator = [] {
    QCollator made(collatorLocale);
    made.setCaseSensitivity(Qt::CaseSensitive);
    return made;
  }();
  if (QLocale() != collatorLocale) {
    collatorLocale = QLocale();
    collator = QCollator(collatorLocale);
    collator.setCaseSensitivity(Qt::CaseSensitive);
  }
  return collator.compare(a, b) < 0;
}

// A row of the list; it refers to its rule and does not own it.
class TEventItem : public QTreeWidgetItem {
public:
  explicit TEventItem(TEvent &event) : QTreeWidgetItem(UserType), Event(&event) {
    setFlags(flags() | Qt::ItemIsEditable);
  }
  bool operator<(const QTreeWidgetItem &other) const override {
    return CaptionLess(text(ciName), other.text(ciName));
  }

  TEvent *Event;
};

// The in-place editor of a caption refuses what an event file cannot store, and the text it
// ends with goes to the page's rename handling, not into the item: the page decides whether
// the caption changes.
class TCaptionDelegate : public QStyledItemDelegate {
public:
  explicit TCaptionDelegate(TEventListView *view) : QStyledItemDelegate(view), FView(view) {}

  QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const override {
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
      edit->setValidator(new TEventTextValidator(edit));
    return editor;
  }
  // The caption shows the name with its control characters written out; the editor gets the
  // name itself, so renaming starts from what is stored.
  void setEditorData(QWidget *editor, const QModelIndex &index) const override {
    auto *edit = qobject_cast<QLineEdit *>(editor);
    const TEvent *event = TEventPage::ItemEvent(FView->ItemFromIndex(index));
    if (edit && event)
      edit->setText(event->Name());
    else
      QStyledItemDelegate::setEditorData(editor, index);
  }
  void setModelData(QWidget *editor, QAbstractItemModel * /*model*/,
                    const QModelIndex &index) const override {
    if (const auto *edit = qobject_cast<QLineEdit *>(editor))
      FView->EditEnded(QPersistentModelIndex(index), edit->text());
  }

private:
  TEventListView *FView;
};

// Brackets a dialog of the page with the main window's modal state.
class TModalScope {
public:
  explicit TModalScope(TEventPageHost &host) : FHost(host) { FHost.SetModalState(true); }
  ~TModalScope() { FHost.SetModalState(false); }
  TModalScope(const TModalScope &) = delete;
  TModalScope &operator=(const TModalScope &) = delete;

private:
  TEventPageHost &FHost;
};

void WriteItem(QTreeWidgetItem &item, const TEvent &event) {
  // A name from a file may hold line breaks or escape sequences: shown, not obeyed.
  item.setText(ciName, VisibleControlCharacters(event.Name()));
  item.setText(ciQuantity, event.QuantityText());
  item.setText(ciTrigger, event.TriggerText());
  item.setText(ciFireCount, event.FireCountText());
  item.setText(ciActions, event.ActionsText());
}

} // namespace

TEventListView::TEventListView(QWidget *parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(ExtendedSelection);
  setSelectionBehavior(SelectRows);
  setEditTriggers(NoEditTriggers);
  setIconSize(QSize(16, 16));
  setContextMenuPolicy(Qt::CustomContextMenu);
  setItemDelegateForColumn(ciName, new TCaptionDelegate(this));
  // The selection stays as visible as with focus when the list loses it.
  QPalette colours = palette();
  for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
  setPalette(colours);
}

void TEventListView::EditEnded(const QPersistentModelIndex &index, const QString &text) {
  // The rename may show a message box, which must not open while the editor is still closing
  // (it ends inside the focus change or key press that closes it).
  FPendingEdit = TCaptionEdit{index, text};
  QMetaObject::invokeMethod(this, &TEventListView::HandOverEdit, Qt::QueuedConnection);
}

void TEventListView::FinishEditing() {
  if (state() == EditingState && FEditedIndex.isValid()) {
    if (QWidget *editor = indexWidget(FEditedIndex)) {
      commitData(editor);
      closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
  }
  HandOverEdit();
}

bool TEventListView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) {
  const bool opened = QTreeWidget::edit(index, trigger, event);
  if (opened && state() == EditingState)
    FEditedIndex = index;
  return opened;
}

void TEventListView::HandOverEdit() {
  if (!FPendingEdit)
    return;
  const TCaptionEdit edit = std::move(*FPendingEdit);
  FPendingEdit.reset();
  emit CaptionEdited(edit.Index, edit.Text);
}

void TEventListView::keyPressEvent(QKeyEvent *event) {
  // Keys an in-place editor passes on (it ignores Enter) are not meant for the list.
  if (state() != EditingState) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: emit PropertiesRequested(); return;
    case Qt::Key_Delete: emit DeleteRequested(); return;
    case Qt::Key_F2: emit RenameRequested(); return;
    default: break;
    }
  }
  QTreeWidget::keyPressEvent(event);
}

TEventPage::TEventPage(TEventDocument &document, TEventPageHost &host, QWidget *parent)
    : QWidget(parent), FDocument(document), FHost(host) {
  SetHelpContext(this, HelpContextId);

  EventListView = new TEventListView(this);
  SetHint(EventListView, QStringLiteral("Ereignisliste|Zeigt die eingerichteten Ereignisse an."));
  EventListView->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Typ"),
                                  QStringLiteral("Auslösen"), QStringLiteral("#"),
                                  QStringLiteral("Aktionen")});
  QHeaderView *header = EventListView->header();
  header->setSectionsClickable(false);
  header->setSectionsMovable(false);
  header->setStretchLastSection(true);
  // The classic widths, or what typical texts need with the running font.
  const QFontMetrics metrics = EventListView->fontMetrics();
  const auto columnWidth = [&](int width, const QString &sample, int extra = 0) {
    return std::max(width, metrics.horizontalAdvance(sample) + 16 + extra);
  };
  EventListView->setColumnWidth(ciName, columnWidth(150, QStringLiteral("Temperaturereignis"),
                                                    EventListView->iconSize().width() + 4));
  EventListView->setColumnWidth(ciQuantity, columnWidth(70, QStringLiteral("Widerstand")));
  EventListView->setColumnWidth(ciTrigger,
                                columnWidth(180, QStringLiteral("Unterschreiten von 2500,0 Ohm")));
  EventListView->setColumnWidth(ciFireCount, columnWidth(38, QStringLiteral("100")));

  NewEventItem = new QAction(QStringLiteral("Neu"), this);
  DeleteEventsItem = new QAction(QStringLiteral("Löschen"), this);
  RenameEventItem = new QAction(QStringLiteral("Umbenennen"), this);
  EventPropertiesItem = new QAction(QStringLiteral("Eigenschaften"), this);
  EventPopupMenu = new QMenu(this);
  EventPopupMenu->addAction(NewEventItem);
  EventPopupMenu->addSeparator();
  EventPopupMenu->addAction(DeleteEventsItem);
  EventPopupMenu->addAction(RenameEventItem);
  EventPopupMenu->addSeparator();
  EventPopupMenu->addAction(EventPropertiesItem);
  EventPopupMenu->setDefaultAction(EventPropertiesItem);
  QFont bold = EventPropertiesItem->font();
  bold.setBold(true);
  EventPropertiesItem->setFont(bold);

  NewEventButton = new QPushButton(QStringLiteral("&Neu"), this);
  SetHint(NewEventButton,
          QStringLiteral("Neues Ereignis einrichten|Richtet ein neues Ereignis ein."));
  EventPropertiesButton = new QPushButton(QStringLiteral("&Eigenschaften"), this);
  SetHint(EventPropertiesButton,
          QStringLiteral("Ereigniseigenschaften ändern|Ermöglicht das Ändern von Eigenschaften "
                         "des ausgewählten Ereignisses."));
  DeleteEventsButton = new QPushButton(QStringLiteral("&Löschen"), this);
  SetHint(DeleteEventsButton,
          QStringLiteral("Ergebnisse löschen|Löscht die ausgewählten Ereignisse."));

  auto *page = new QVBoxLayout(this);
  page->setContentsMargins(5, 5, 5, 5);
  page->setSpacing(10);
  page->addWidget(EventListView, 1);
  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(5);
  const int buttonWidth =
      std::max({100, NewEventButton->sizeHint().width(), EventPropertiesButton->sizeHint().width(),
                DeleteEventsButton->sizeHint().width()});
  for (QPushButton *button : {NewEventButton, EventPropertiesButton, DeleteEventsButton}) {
    button->setFixedWidth(buttonWidth);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  page->addLayout(buttons);

  connect(NewEventItem, &QAction::triggered, this, &TEventPage::NewEvent);
  connect(NewEventButton, &QPushButton::clicked, this, &TEventPage::NewEvent);
  connect(EventPropertiesItem, &QAction::triggered, this, &TEventPage::EditEventProperties);
  connect(EventPropertiesButton, &QPushButton::clicked, this, &TEventPage::EditEventProperties);
  connect(DeleteEventsItem, &QAction::triggered, this, &TEventPage::DeleteSelectedEvents);
  connect(DeleteEventsButton, &QPushButton::clicked, this, &TEventPage::DeleteSelectedEvents);
  connect(RenameEventItem, &QAction::triggered, this, &TEventPage::RenameSelectedEvent);
  connect(EventListView, &TEventListView::PropertiesRequested, this,
          &TEventPage::EditEventProperties);
  connect(EventListView, &QTreeWidget::itemDoubleClicked, this, &TEventPage::EditEventProperties);
  connect(EventListView, &TEventListView::DeleteRequested, this, &TEventPage::DeleteSelectedEvents);
  connect(EventListView, &TEventListView::RenameRequested, this, &TEventPage::RenameSelectedEvent);
  connect(EventListView, &TEventListView::CaptionEdited, this, &TEventPage::EventRenamed);
  connect(EventListView, &QTreeWidget::itemSelectionChanged, this,
          &TEventPage::UpdateEventCommands);
  connect(EventListView, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
    EventPopupMenu->popup(EventListView->viewport()->mapToGlobal(pos));
  });

  FillEventList();
  UpdateEventCommands();
}

TEventPage::~TEventPage() {
  // The list outlives this part of the page while the widget tree is torn down; its signals
  // must not reach the page's commands any more (the document may be gone already).
  disconnect(EventListView, nullptr, this, nullptr);
}

TEvent *TEventPage::ItemEvent(const QTreeWidgetItem *item) {
  return item ? static_cast<const TEventItem *>(item)->Event : nullptr;
}

QList<QTreeWidgetItem *> TEventPage::SelectedItems() const {
  return EventListView->selectedItems();
}

void TEventPage::UpdateEventCommands() {
  const bool canAdd = FDocument.Events().Count() < MaxEvents;
  const qsizetype selected = SelectedItems().size();
  NewEventItem->setEnabled(canAdd);
  NewEventButton->setEnabled(canAdd);
  DeleteEventsItem->setEnabled(selected >= 1);
  DeleteEventsButton->setEnabled(selected >= 1);
  EventPropertiesItem->setEnabled(selected == 1);
  EventPropertiesButton->setEnabled(selected == 1);
  RenameEventItem->setEnabled(selected == 1);
}

void TEventPage::SortEventList() { EventListView->sortItems(ciName, Qt::AscendingOrder); }

QTreeWidgetItem *TEventPage::AddEventItem(TEvent &event) {
  auto *item = new TEventItem(event);
  item->setIcon(ciName, EventImages().at(event.Quantity()));
  WriteItem(*item, event);
  EventListView->addTopLevelItem(item);
  return item;
}

void TEventPage::UpdateEventItem(const TEvent &event) {
  if (QTreeWidgetItem *item = FindEventItem(event))
    WriteItem(*item, event);
}

void TEventPage::UpdateEventItems() {
  for (int i = 0; i < FDocument.Events().Count(); ++i)
    UpdateEventItem(FDocument.Events()[i]);
}

QTreeWidgetItem *TEventPage::FindEventItem(const TEvent &event) const {
  for (int i = 0; i < EventListView->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = EventListView->topLevelItem(i);
    if (ItemEvent(item) == &event)
      return item;
  }
  return nullptr;
}

void TEventPage::FillEventList() {
  EventListView->setUpdatesEnabled(false);
  EventListView->clear();
  TEvents &events = FDocument.Events();
  for (int i = 0; i < events.Count(); ++i)
    AddEventItem(events[i]);
  SortEventList();
  EventListView->setUpdatesEnabled(true);
}

void TEventPage::NewEvent() {
  TEvents &events = FDocument.Events();
  if (events.Count() >= MaxEvents)
    return;
  FinishPendingRename();
  const TModalScope modal(FHost);
  TNewEventForm quantityForm(window());
  quantityForm.SetQuantity(events.LastNewEventQuantity());
  quantityForm.exec();
  if (quantityForm.Cancelled())
    return;
  const TMeasuredQuantity quantity = quantityForm.SelectedQuantity();

  TEventPropertiesForm propertiesForm(window());
  propertiesForm.SetEditExisting(false);
  propertiesForm.SetQuantity(quantity);
  propertiesForm.SetOtherNames(events.OtherEventNames());
  propertiesForm.SetProperties(NewEventProperties(events, quantity));
  propertiesForm.exec();
  if (propertiesForm.Cancelled())
    return;

  auto event = std::make_unique<TEvent>();
  event->SetQuantity(quantity);
  SetEventProperties(*event, propertiesForm.Properties());
  TEvent &added = FDocument.AddEvent(std::move(event));
  EventListView->setUpdatesEnabled(false);
  AddEventItem(added);
  SortEventList();
  EventListView->setUpdatesEnabled(true);
  UpdateEventCommands();
  events.SetLastNewEventQuantity(quantity);
}

void TEventPage::EditEventProperties() {
  const QList<QTreeWidgetItem *> selected = SelectedItems();
  if (selected.size() != 1)
    return;
  // The dialog shows the rule as it is now, and its OK writes every field back.
  FinishPendingRename();
  TEvent &event = *ItemEvent(selected.constFirst());
  const TModalScope modal(FHost);
  TEventPropertiesForm form(window());
  form.SetEditExisting(true);
  form.SetQuantity(event.Quantity());
  form.SetOtherNames(FDocument.Events().OtherEventNames(&event));
  form.SetProperties(EventProperties(event));
  form.exec();
  if (form.Cancelled())
    return;
  // OK on the dialog that shows the program accepts its start, changed or not.
  TEventDocument::AcceptEvent(event);
  if (!form.Changed())
    return;
  FDocument.ChangeEvent(event, form.Properties());
  UpdateEventItem(event);
  SortEventList();
}

void TEventPage::DeleteSelectedEvents() {
  const QList<QTreeWidgetItem *> selected = SelectedItems();
  if (selected.isEmpty())
    return;
  std::vector<const TEvent *> events;
  EventListView->setUpdatesEnabled(false);
  for (QTreeWidgetItem *item : selected) {
    events.push_back(ItemEvent(item));
    delete item; // before its rule is freed
  }
  EventListView->setUpdatesEnabled(true);
  FDocument.DeleteEvents(events);
  UpdateEventCommands();
}

void TEventPage::RenameSelectedEvent() {
  const QList<QTreeWidgetItem *> selected = SelectedItems();
  if (selected.size() == 1)
    EventListView->editItem(selected.constFirst(), ciName);
}

void TEventPage::FinishPendingRename() { EventListView->FinishEditing(); }

void TEventPage::EventRenamed(const QPersistentModelIndex &index, const QString &text) {
  // The row may have gone (deleted, or the list rebuilt) before the queued edit arrived.
  QTreeWidgetItem *item = index.isValid() ? EventListView->ItemFromIndex(index) : nullptr;
  TEvent *event = ItemEvent(item);
  if (!event)
    return;
  // The editor started from the name itself (the caption writes control characters out).
  switch (CheckEventRename(FDocument.Events().OtherEventNames(event), event->Name(), event->Name(),
                           text)) {
  case erUnchanged: break;
  case erNameInUse: FHost.ShowError(QString::fromUtf8(RenameNameInUseText)); break;
  case erRename:
    FDocument.RenameEvent(*event, text);
    UpdateEventItem(*event);
    SortEventList();
    break;
  }
}
