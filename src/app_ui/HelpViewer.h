#pragma once

#include "app/HTMLHelp.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class QTextBrowser;

// The program's help window: a top-level window of its own, so it stays open while the main
// window hides in the notification area.
class THelpWindow final : public QWidget {
  Q_OBJECT
public:
  THelpWindow();

  // Loads the file when it is not loaded yet and scrolls to the anchor.
  void ShowTopic(const QString &fileName, const QString &anchor);
  QTextBrowser &Browser() { return *FBrowser; }

private:
  QTextBrowser *FBrowser = nullptr;
  QPushButton *FBackButton = nullptr;
  QPushButton *FForwardButton = nullptr;
  QString FFileName;
};

// Shows help in one THelpWindow, made on the first request and brought to the front on every
// one.
class THelpWindowViewer final : public THelpViewer {
public:
  ~THelpWindowViewer() override;
  bool ShowTopic(const QString &fileName, const QString &anchor) override;
  void CloseAll() override;
  THelpWindow *Window() const { return FWindow; }

private:
  QPointer<THelpWindow> FWindow;
};
