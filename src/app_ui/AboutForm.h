#pragma once

#include "support/DetachedTask.h"

#include <QDialog>
#include <QFont>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class TAboutForm;

enum TLinkKind { lnNone = 0, lnURL = 1, lnEmail = 2 };

// A label or picture on the about form; a click on it opens its link.
class TAboutFormDecorartion {
public:
  virtual ~TAboutFormDecorartion();
  TAboutFormDecorartion(const TAboutFormDecorartion &) = delete;
  TAboutFormDecorartion &operator=(const TAboutFormDecorartion &) = delete;

  void SetLeft(int left);
  void SetTop(int top);
  TLinkKind LinkKind() const { return FLinkKind; }
  // The hand pointer for links, the default one otherwise.
  void SetLinkKind(TLinkKind kind);

  QString URL;
  QString EmailTo, EmailCC, EmailBCC, EmailSubject, EmailBody;

  // Opens the link: the browser for lnURL with a URL, the e-mail program for lnEmail with a
  // recipient, nothing otherwise. Every failure of the launch is ignored. The desktop's lookup of
  // the program runs beside the window; meanwhile the link shows a busy pointer and further
  // clicks on it do nothing.
  void Click();
  bool Opening() const { return FOpening != nullptr; }
  QLabel &Control() { return *FControl; }

protected:
  explicit TAboutFormDecorartion(QWidget *form);
  QLabel *FControl;

private:
  void CheckOpening();
  void ShowLinkCursor();

  TLinkKind FLinkKind = lnNone;
  std::unique_ptr<TDetachedTask> FOpening;
  QTimer FOpeningTimer;
};

// A transparent label that shows "&" as it is.
class TAboutFormLabel final : public TAboutFormDecorartion {
public:
  explicit TAboutFormLabel(QWidget *form);
  QFont Font() const;
  void SetFont(const QFont &font);
  QString Caption() const;
  void SetCaption(const QString &caption);
};

// A picture from the program's resources, at its own size.
class TAboutFormBitmap final : public TAboutFormDecorartion {
public:
  explicit TAboutFormBitmap(QWidget *form);
  const QString &ResourceName() const { return FResourceName; }
  void SetResourceName(const QString &name);

private:
  QString FResourceName;
};

// An owning list of decorations of one kind; Add places a new one on the form.
template <typename TDecoration> class TAboutFormDecorations {
public:
  explicit TAboutFormDecorations(QWidget *form) : FForm(form) {}
  TDecoration &Add() {
    FItems.push_back(std::make_unique<TDecoration>(FForm));
    return *FItems.back();
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  TDecoration &Items(int index) { return *FItems.at(static_cast<std::size_t>(index)); }

private:
  QWidget *FForm;
  std::vector<std::unique_ptr<TDecoration>> FItems;
};

// An empty white dialog with an OK button (Enter and Esc close it) that the caller decorates with
// labels and pictures at fixed positions.
class TAboutForm final : public QDialog {
  Q_OBJECT
public:
  explicit TAboutForm(QWidget *parent = nullptr);
  ~TAboutForm() override;

  TAboutFormDecorations<TAboutFormLabel> Labels;
  TAboutFormDecorations<TAboutFormBitmap> Bitmaps;

  void SetButtonLeft(int left);
  void SetButtonTop(int top);
  int ButtonWidth() const;
  int ButtonHeight() const;
  void SetButtonShowHint(bool show);
  void SetButtonHint(const QString &hint);
  QPushButton &Button() { return *FButton; }

  // Centres the dialog on the screen of the given window (or the primary screen).
  void CentreOnScreenOf(const QWidget *window);

private:
  QPushButton *FButton;
  QString FButtonHint;
  bool FButtonShowHint = false;
};

// The program's about box: picture, version, contact data and its two links.
std::unique_ptr<TAboutForm> CreateProgramAboutForm(QWidget *parent);

// The addresses the about box shows and opens.
extern const char AboutWebAddress[];
extern const char AboutWebURL[];
extern const char AboutEmailAddress[];
