#pragma once

#include "events/EventDocument.h"
#include "events_ui/EventImages.h"

#include <QTreeWidget>
#include <QWidget>

#include <optional>

class QAction;
class QMenu;
class QPushButton;

// What the event list page needs from the main window.
class TEventPageHost {
public:
  virtual ~TEventPageHost() = default;
  // Around every dialog of the page (the tray refuses clicks meanwhile).
  virtual void SetModalState(bool modal) = 0;
  // An error box titled "Klimo Zazaver" with an OK button.
  virtual void ShowError(const QString &text) = 0;
};

// The list control of the page: report style, several rows selectable, captions edited in place
// only when the page asks for it. Keys and double clicks become requests for the page's
// commands; an in-place edit that ends hands its text to the page instead of the item.
class TEventListView : public QTreeWidget {
  Q_OBJECT
public:
  explicit TEventListView(QWidget *parent);

  QTreeWidgetItem *ItemFromIndex(const QModelIndex &index) const { return itemFromIndex(index); }
  using QTreeWidget::edit;

  // The caption editor ended with this text. The text is handed over (CaptionEdited) from the
  // event loop, not while the editor is still closing, or at once by FinishEditing.
  void EditEnded(const QPersistentModelIndex &index, const QString &text);
  // Ends an open caption editor as if it had lost the focus and hands over an ended edit that
  // is still waiting, now: a command that reads the rules must see the name the user typed.
  void FinishEditing();

signals:
  void PropertiesRequested();
  void DeleteRequested();
  void RenameRequested();
  // An in-place edit of the caption of the item at the index ended with this text.
  void CaptionEdited(const QPersistentModelIndex &index, const QString &text);

protected:
  // Notes which caption an opened editor belongs to.
  bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void HandOverEdit();

  QPersistentModelIndex FEditedIndex;

  struct TCaptionEdit {
    QPersistentModelIndex Index;
    QString Text;
  };
  std::optional<TCaptionEdit> FPendingEdit;
};

// The "Ereignisse" page: every rule of the event document with its settings and fire count,
// and the commands that create, edit, rename and delete rules. The rules change only through
// the document, which keeps the modified flag, the file menu and the status bar in step.
class TEventPage : public QWidget {
  Q_OBJECT
public:
  static constexpr int HelpContextId = 1001;

  TEventPage(TEventDocument &document, TEventPageHost &host, QWidget *parent = nullptr);
  ~TEventPage() override;

  // The new-event command: the quantity, then the properties; refuses at 100 rules.
  void NewEvent();
  // The properties of the one selected rule.
  void EditEventProperties();
  // Removes the selected rules without asking.
  void DeleteSelectedEvents();
  // Starts editing the caption of the one selected rule.
  void RenameSelectedEvent();
  void UpdateEventCommands();
  // Rebuilds the list from the document (after a new or opened file), sorted by name.
  void FillEventList();
  QTreeWidgetItem *AddEventItem(TEvent &event);
  // Rewrites the rule's row (caption, settings, fire count) if it has one.
  void UpdateEventItem(const TEvent &event);
  // Rewrites every row (after the fire counts were reset).
  void UpdateEventItems();
  QTreeWidgetItem *FindEventItem(const TEvent &event) const;
  // The rule a row shows.
  static TEvent *ItemEvent(const QTreeWidgetItem *item);

  TEventListView *EventListView;
  QMenu *EventPopupMenu;
  QAction *NewEventItem;
  QAction *DeleteEventsItem;
  QAction *RenameEventItem;
  QAction *EventPropertiesItem;
  QPushButton *NewEventButton;
  QPushButton *EventPropertiesButton;
  QPushButton *DeleteEventsButton;

private:
  // Applies a rename the user typed but whose editor has not handed it over yet.
  void FinishPendingRename();
  void EventRenamed(const QPersistentModelIndex &index, const QString &text);
  void SortEventList();
  QList<QTreeWidgetItem *> SelectedItems() const;

  TEventDocument &FDocument;
  TEventPageHost &FHost;
};
