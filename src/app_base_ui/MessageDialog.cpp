#include "app_base_ui/MessageDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextOption>
#include <QVBoxLayout>

#include <algorithm>

namespace {
TMessageDialogHandler &Handler() {
  static TMessageDialogHandler handler;
  return handler;
}

QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
  case mtWarning: return QMessageBox::Warning;
  case mtError: return QMessageBox::Critical;
  case mtInformation: return QMessageBox::Information;
  case mtConfirmation: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

QLabel *PlainLabel(const QString &text, QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setText(text);
  return label;
}

// Room the window system's frame and title bar take around a dialog, which the dialog's own size
// does not include.
constexpr int FrameAllowance = 64;
// The list box shows this many lines before it scrolls, as long as the screen has room.
constexpr int VisibleListLines = 12;
constexpr int PreferredWidth = 640;

} // namespace

void SetMessageDialogHandler(TMessageDialogHandler handler) { Handler() = std::move(handler); }

QMessageBox::StandardButton ShowMessageDialog(QWidget *parent, const QString &text,
                                              TMsgDlgType type,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton) {
  if (Handler())
    return Handler()(text, type, buttons);
  QMessageBox box(IconOf(type), QStringLiteral("Klimo Zazaver"), QString(), buttons, parent);
  // Before the text: with Qt's automatic format a "<" in a file name would make it markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  if (defaultButton != QMessageBox::NoButton)
    box.setDefaultButton(defaultButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString ListQuestionText(const QString &intro, const QStringList &lines, const QString &question) {
  return intro + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") +
         question;
}

QMessageBox::StandardButton ShowListQuestion(QWidget *parent, const QString &intro,
                                             const QStringList &lines, const QString &question) {
  if (Handler())
    return Handler()(ListQuestionText(intro, lines, question), mtWarning,
                     QMessageBox::Yes | QMessageBox::No);

  QDialog dialog(parent);
  dialog.setWindowTitle(QStringLiteral("Klimo Zazaver"));
  dialog.setObjectName(QStringLiteral("ListQuestion"));

  auto *icon = new QLabel(&dialog);
  const int iconSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
  icon->setPixmap(dialog.style()
                      ->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, &dialog)
                      .pixmap(iconSize));
  icon->setAlignment(Qt::AlignTop);

  QLabel *introLabel = PlainLabel(intro, &dialog);
  introLabel->setObjectName(QStringLiteral("Intro"));
  // A file name without blanks cannot wrap; it must not widen the dialog beyond the screen.
  introLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto *list = new QPlainTextEdit(&dialog);
  list->setObjectName(QStringLiteral("List"));
  list->setReadOnly(true);
  list->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  list->setTabChangesFocus(true);
  // Every character stays in view: a long line wraps, even inside a word, and never runs out of
  // the box to the right.
  list->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  list->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  list->setPlainText(lines.join(QLatin1Char('\n')));
  const QFontMetrics metrics(list->font());
  const int shownLines = std::clamp(static_cast<int>(lines.size()), 2, VisibleListLines);
  list->setMinimumHeight(metrics.lineSpacing() * 2 + 2 * list->frameWidth() + 8);
  list->setFixedWidth(PreferredWidth);

  QLabel *questionLabel = PlainLabel(question, &dialog);
  questionLabel->setObjectName(QStringLiteral("Question"));

  auto *buttons = new QDialogButtonBox(&dialog);
  QPushButton *yes = buttons->addButton(QStringLiteral("&Ja"), QDialogButtonBox::YesRole);
  QPushButton *no = buttons->addButton(QStringLiteral("&Nein"), QDialogButtonBox::NoRole);
  yes->setObjectName(QStringLiteral("Yes"));
  no->setObjectName(QStringLiteral("No"));
  // A reflexive Enter must not let the programs start.
  yes->setAutoDefault(false);
  no->setDefault(true);
  QObject::connect(yes, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(no, &QPushButton::clicked, &dialog, &QDialog::reject);

  auto *texts = new QVBoxLayout;
  texts->addWidget(introLabel);
  texts->addWidget(list, 1);
  texts->addWidget(questionLabel);
  auto *top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto *layout = new QVBoxLayout(&dialog);
  layout->addLayout(top, 1);
  layout->addWidget(buttons);

  // The dialog never grows beyond the screen: what does not fit is the list's to scroll.
  QScreen *screen = parent && parent->screen() ? parent->screen() : dialog.screen();
  if (screen) {
    const QRect available = screen->availableGeometry();
    const int width = std::min(PreferredWidth, available.width() - FrameAllowance - 100);
    list->setFixedWidth(std::max(200, width));
    dialog.setMaximumSize(std::max(200, available.width() - FrameAllowance),
                          std::max(200, available.height() - FrameAllowance));
  }
  const int wanted = metrics.lineSpacing() * shownLines + 2 * list->frameWidth() + 8;
  dialog.adjustSize();
  const int extra = std::max(0, wanted - list->height());
  dialog.resize(dialog.width(), std::min(dialog.height() + extra, dialog.maximumHeight()));
  no->setFocus();
  return dialog.exec() == QDialog::Accepted ? QMessageBox::Yes : QMessageBox::No;
}
