/*
 * Builds the program's about box: a fixed-size white dialog with a picture, labels and an OK
 * button, all placed by pixel coordinates instead of layouts. Each picture or label is a
 * decoration that wraps a click-reporting QLabel. A label marked as a URL or e-mail link opens it
 * on click in a detached task, shows a busy cursor meanwhile, and polls every 50 ms until the task
 * has finished before it accepts clicks again. CreateProgramAboutForm sets the captions, fonts,
 * positions and link targets, then centres the box on the parent's screen.
 */
#include "app_ui/AboutForm.h"

#include "app_base_ui/Hints.h"
#include "app_base_ui/OwnerModal.h"
#include "app_ui/AppIcons.h"
#include "platform/Web.h"
#include "support/HelpRequest.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include <functional>

const char AboutWebAddress[] = "www.klimobox.example";
const char AboutWebURL[] = "https://www.klimobox.example/";
const char AboutEmailAddress[] = "support@klimobox.example";

namespace {

// A label that reports clicks (the left button released over it).
class TClickLabel final : public QLabel {
public:
  // The owner must outlive the label, which the owner's destructor ensures by deleting it.
  TClickLabel(QWidget *parent, TAboutFormDecorartion &owner) : QLabel(parent), FOwner(owner) {}

protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    QLabel::mouseReleaseEvent(event);
    // Only a release inside the label counts, so pressing and then dragging off the label cancels
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      FOwner.Click();
  }

private:
  TAboutFormDecorartion &FOwner;
};

constexpr int ClientWidth = 400;
constexpr int ClientHeight = 160;
// The gap between the OK button and the dialog's right and bottom edges.
constexpr int ButtonMargin = 11;
// The labels' character cell, internal leading included (11 points at 96 dots per inch).
constexpr int LabelCellHeight = 15;

// The labels' font: Verdana where it is installed, DejaVu Sans otherwise, at the largest pixel
// size whose line fits the character cell.
QFont LabelFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
  // Tries 15 px down to 7 px. If no size fits, the loop ends with 7 px still set.
  for (int pixels = LabelCellHeight; pixels > 6; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetrics(font).height() <= LabelCellHeight)
      break;
  }
  return font;
}

} // namespace

// The label gets the form as its Qt parent. The timer is only configured here and starts on a
// click.
TAboutFormDecorartion::TAboutFormDecorartion(QWidget *form)
    : FControl(new TClickLabel(form, *this)) {
  FControl->show();
  FOpeningTimer.setInterval(50);
  QObject::connect(&FOpeningTimer, &QTimer::timeout, [this] { CheckOpening(); });
}

// Deleting the label here, instead of leaving it to the form, keeps it from reporting clicks to a
// decoration that no longer exists.
TAboutFormDecorartion::~TAboutFormDecorartion() { delete FControl; }

void TAboutFormDecorartion::SetLeft(int left) { FControl->move(left, FControl->y()); }

void TAboutFormDecorartion::SetTop(int top) { FControl->move(FControl->x(), top); }

void TAboutFormDecorartion::SetLinkKind(TLinkKind kind) {
  if (kind == FLinkKind)
    return;
  FLinkKind = kind;
  // While a link is opening, the busy cursor stays; CheckOpening applies the new kind's cursor
  // once the task has finished.
  if (!FOpening)
    ShowLinkCursor();
}

void TAboutFormDecorartion::ShowLinkCursor() {
  if (FLinkKind == lnNone)
    FControl->unsetCursor();
  else
    FControl->setCursor(Qt::PointingHandCursor);
}

// Clicks are ignored while an earlier open is still running, so at most one runs at a time.
void TAboutFormDecorartion::Click() {
  if (FOpening)
    return;
  std::function<void()> open;
  // The lambdas capture copies of the fields, so changing them later does not affect an open that
  // is already running.
  if (FLinkKind == lnURL && !URL.isEmpty())
    open = [url = URL] { LaunchURL(url); };
  else if (FLinkKind == lnEmail && !EmailTo.isEmpty())
    open = [to = EmailTo, cc = EmailCC, bcc = EmailBCC, subject = EmailSubject, body = EmailBody] {
      LaunchEmail(to, cc, bcc, subject, body);
    };
  if (!open)
    return;
  // The desktop's lookup of the browser or the e-mail program (xdg-mime) can take seconds, and
  // the window must not wait for it. The about box only offers the links: whatever keeps them
  // from opening is not worth a message.
  FOpening = std::make_unique<TDetachedTask>([open = std::move(open)] {
    try {
      open();
    } catch (const std::exception &) { // NOLINT(bugprone-empty-catch): ignored on purpose
    }
  });
  // The label stays busy until the timer finds the task finished. The immediate CheckOpening call
  // covers a task that has already finished.
  FControl->setCursor(Qt::BusyCursor);
  FOpeningTimer.start();
  CheckOpening();
}

void TAboutFormDecorartion::CheckOpening() {
  // There is nothing to do without a task, or while the task is still running.
  if (!FOpening || !FOpening->Finished())
    return;
  FOpening.reset();
  FOpeningTimer.stop();
  ShowLinkCursor();
}

TAboutFormLabel::TAboutFormLabel(QWidget *form) : TAboutFormDecorartion(form) {
  // Markup in captions is shown as written, not interpreted.
  FControl->setTextFormat(Qt::PlainText);
}

QFont TAboutFormLabel::Font() const { return FControl->font(); }

void TAboutFormLabel::SetFont(const QFont &font) {
  FControl->setFont(font);
  // No layout sizes the label, so it is resized to fit its font and caption.
  FControl->adjustSize();
}

QString TAboutFormLabel::Caption() const { return FControl->text(); }

void TAboutFormLabel::SetCaption(const QString &caption) {
  FControl->setText(caption);
  FControl->adjustSize();
}

TAboutFormBitmap::TAboutFormBitmap(QWidget *form) : TAboutFormDecorartion(form) {}

void TAboutFormBitmap::SetResourceName(const QString &name) {
  if (name == FResourceName)
    return;
  // Loading at the label's device pixel ratio keeps the picture sharp on dense screens, and
  // resizing to the device-independent size keeps its logical size. A repeated name returns early
  // above, so the picture is not reloaded.
  const QPixmap picture = AppPicture(name, FControl->devicePixelRatioF());
  FControl->setPixmap(picture);
  FControl->resize(picture.deviceIndependentSize().toSize());
  FResourceName = name;
}

TAboutForm::TAboutForm(QWidget *parent)
    // A dialog border: a title and a close button, no minimise or maximise.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      Labels(this), Bitmaps(this), FButton(new QPushButton(QStringLiteral("OK"), this)) {
  // Enter presses the default button; Esc rejects the dialog: both close it.
  FButton->setDefault(true);
  FButton->setAutoDefault(true);
  // Blocks only the owner, so a help window opened from the box stays usable.
  MakeOwnerModal(this);
  // The button's status tip reaches the owner's status bar.
  ForwardStatusTips(this);
  // The button is at least 75 by 25 pixels, larger if its text needs it.
  FButton->resize(FButton->sizeHint().expandedTo(QSize(75, 25)));
  connect(FButton, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutForm::~TAboutForm() = default;

void TAboutForm::SetButtonLeft(int left) { FButton->move(left, FButton->y()); }

void TAboutForm::SetButtonTop(int top) { FButton->move(FButton->x(), top); }

int TAboutForm::ButtonWidth() const { return FButton->width(); }

int TAboutForm::ButtonHeight() const { return FButton->height(); }

void TAboutForm::SetButtonShowHint(bool show) {
  FButtonShowHint = show;
  // Reapplies the stored hint, so the tooltip follows the flag.
  SetButtonHint(FButtonHint);
}

void TAboutForm::SetButtonHint(const QString &hint) {
  FButtonHint = hint;
  ::SetHint(FButton, hint);
  // Only the tooltip is cleared; the status tip from SetHint stays.
  if (!FButtonShowHint)
    FButton->setToolTip(QString());
}

void TAboutForm::CentreOnScreenOf(const QWidget *window) {
  // Without a window, or if it has no screen, the dialog's own screen is used.
  const QScreen *screen = window && window->screen() ? window->screen() : this->screen();
  if (!screen)
    return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

std::unique_ptr<TAboutForm> CreateProgramAboutForm(QWidget *parent) {
  auto form = std::make_unique<TAboutForm>(parent);
  form->setWindowTitle(QStringLiteral("Über Klimo Zazaver"));
  QPalette palette = form->palette();
  palette.setColor(QPalette::Window, Qt::white);
  form->setPalette(palette);
  form->setAutoFillBackground(true);
  SetHelpContext(form.get(), 1006);
  form->setFixedSize(ClientWidth, ClientHeight);

  // The button sits ButtonMargin from the bottom-right corner; a 75 px wide button gets left 400 −
  // 75 − 11 = 314.
  form->SetButtonLeft(ClientWidth - form->ButtonWidth() - ButtonMargin);
  form->SetButtonTop(ClientHeight - form->ButtonHeight() - ButtonMargin);
  form->SetButtonShowHint(true);
  form->SetButtonHint(QStringLiteral("Fenster schließen|Schließt das Fenster."));

  TAboutFormBitmap &picture = form->Bitmaps.Add();
  picture.SetResourceName(QStringLiteral("Z_ABOUT"));
  picture.SetLeft(0);
  picture.SetTop(0);

  const QFont regular = LabelFont();
  QFont bold = regular;
  bold.setBold(true);
  QFont link = regular;
  link.setUnderline(true);
  struct TLabelRow {
    const char *Caption;
    // A reference to one of the three fonts above, which outlive the loop.
    const QFont &Font;
    bool Blue;
    int Left, Top;
    TLinkKind Link;
  };
  // Each link row shares its top with the label in front of it and starts at x 90.
  const TLabelRow rows[] = {
      {"Version " KZ_VERSION_SHORT, bold, false, 11, 81, lnNone},
      {"Kontakt & Support:", bold, false, 11, 101, lnNone},
      {"Internet:", regular, false, 25, 118, lnNone},
      {AboutWebAddress, link, true, 90, 118, lnURL},
      {"E-Mail:", regular, false, 25, 135, lnNone},
      {AboutEmailAddress, link, true, 90, 135, lnEmail},
  };
  for (const TLabelRow &row : rows) {
    TAboutFormLabel &label = form->Labels.Add();
    label.SetFont(row.Font);
    label.SetCaption(QString::fromUtf8(row.Caption));
    // Link text is coloured through the palette's window text role.
    if (row.Blue) {
      QPalette blue = label.Control().palette();
      blue.setColor(QPalette::WindowText, Qt::blue);
      label.Control().setPalette(blue);
    }
    label.SetLeft(row.Left);
    label.SetTop(row.Top);
    // Link rows get a pointing-hand cursor through SetLinkKind.
    label.SetLinkKind(row.Link);
    if (row.Link == lnURL)
      label.URL = QString::fromUtf8(AboutWebURL);
    if (row.Link == lnEmail) {
      label.EmailTo = QString::fromUtf8(AboutEmailAddress);
      // The mail's subject carries the version, like the first row.
      label.EmailSubject = QStringLiteral("Klimo Zazaver " KZ_VERSION_SHORT);
    }
  }
  // Focus starts on OK, so Enter closes the box at once.
  form->Button().setFocus();
  form->CentreOnScreenOf(parent);
  return form;
}
