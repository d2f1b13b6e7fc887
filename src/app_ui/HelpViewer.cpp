/*
 * Provides a help window built on a text browser that shows local HTML help files at an anchor,
 * with Back, Forward and Contents buttons. The viewer keeps at most one such window, creates it on
 * first use and brings it to the front on each request.
 */
#include "app_ui/HelpViewer.h"

#include "app_base_ui/Hints.h"
#include "app_ui/AppIcons.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

THelpWindow::THelpWindow() {
  setWindowTitle(QStringLiteral("Klimo Zazaver - Hilfe"));
  setWindowIcon(AppIcon(QStringLiteral("MAINICON")));
  resize(760, 600);

  auto *layout = new QVBoxLayout(this);
  auto *buttons = new QHBoxLayout;
  FBackButton = new QPushButton(QStringLiteral("&Zurück"), this);
  FForwardButton = new QPushButton(QStringLiteral("&Vorwärts"), this);
  auto *contentsButton = new QPushButton(QStringLiteral("&Inhalt"), this);
  ::SetHint(FBackButton, QStringLiteral("Zurück|Zeigt die zuvor angezeigte Stelle der Hilfe."));
  ::SetHint(FForwardButton, QStringLiteral("Vorwärts|Zeigt die nächste Stelle der Hilfe."));
  ::SetHint(contentsButton, QStringLiteral("Inhalt|Zeigt die Startseite der Hilfe."));
  buttons->addWidget(FBackButton);
  buttons->addWidget(FForwardButton);
  buttons->addWidget(contentsButton);
  buttons->addStretch();
  layout->addLayout(buttons);

  FBrowser = new QTextBrowser(this);
  FBrowser->setOpenExternalLinks(true);
  layout->addWidget(FBrowser);

  FBackButton->setEnabled(false);
  FForwardButton->setEnabled(false);
  connect(FBackButton, &QPushButton::clicked, FBrowser, &QTextBrowser::backward);
  connect(FForwardButton, &QPushButton::clicked, FBrowser, &QTextBrowser::forward);
  // The browser's history signals drive the buttons' enabled state, which starts off because the
  // history is empty.
  connect(FBrowser, &QTextBrowser::backwardAvailable, FBackButton, &QPushButton::setEnabled);
  connect(FBrowser, &QTextBrowser::forwardAvailable, FForwardButton, &QPushButton::setEnabled);
  connect(contentsButton, &QPushButton::clicked, this, [this] {
    // Contents does nothing before a first topic has been shown; afterwards it shows the anchor
    // TopicAnchor(1005) in the file last shown.
    if (!FFileName.isEmpty())
      ShowTopic(FFileName, THTMLHelp::TopicAnchor(1005));
  });
}

void THelpWindow::ShowTopic(const QString &fileName, const QString &anchor) {
  QUrl url = QUrl::fromLocalFile(fileName);
  url.setFragment(anchor);
  if (fileName != FFileName) {
    // A new or changed file: read it again from disk.
    FBrowser->clearHistory();
    FBrowser->setSource(QUrl());
    FFileName = fileName;
  }
  FBrowser->setSource(url);
  FBrowser->scrollToAnchor(anchor);
}

THelpWindowViewer::~THelpWindowViewer() { CloseAll(); }

bool THelpWindowViewer::ShowTopic(const QString &fileName, const QString &anchor) {
  if (!FWindow)
    FWindow = new THelpWindow;
  FWindow->ShowTopic(fileName, anchor);
  // A minimised window is restored, keeping its other state flags such as maximised, before it is
  // shown and raised.
  if (FWindow->isMinimized())
    FWindow->setWindowState(FWindow->windowState() & ~Qt::WindowMinimized);
  FWindow->show();
  FWindow->raise();
  FWindow->activateWindow();
  // The window is created whenever it is missing, so this always reports success.
  return true;
}

// The destructor calls this, so the window does not outlive the viewer.
void THelpWindowViewer::CloseAll() { delete FWindow.data(); }
