/*
 * Collects a host and a TCP port for an RFC 2217 serial port and turns them into a TPortAddress.
 * The constructor lays out the fields, a problem label that stays hidden until needed, and OK,
 * Cancel and Help buttons. OkClick checks the host first and then the port, which it tests by
 * parsing an rfc2217 URL built from both. On any problem it names it, keeps the dialog open and
 * moves focus to the field at fault. Only on success does it store the address and accept, so
 * after a cancel Address stays empty.
 */
#include "app_ui/NetworkPortForm.h"

#include "app_base_ui/Hints.h"
#include "app_base_ui/OwnerModal.h"
#include "events_ui/EventFormLayout.h"
#include "support/HelpRequest.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TNetworkPortForm::TNetworkPortForm(QWidget *owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Netzwerk-Schnittstelle"));
  SetHelpContext(this, HelpContextId);
  MakeOwnerModal(this);
  ForwardStatusTips(this);

  auto *intro = new QLabel(QStringLiteral("Eine serielle Schnittstelle, die ein anderer Rechner "
                                          "mit ser2net über RFC 2217 anbietet:"),
                           this);
  intro->setWordWrap(true);
  HostEdit = new QLineEdit(this);
  HostEdit->setMaxLength(255);
  SetHint(HostEdit, QStringLiteral("Rechner|Name, IPv4-Adresse oder IPv6-Adresse des Rechners, "
                                   "an dem der Klimobox angeschlossen ist."));
  PortEdit = new QLineEdit(this);
  // Five characters are enough for the highest allowed port, 65535.
  PortEdit->setMaxLength(5);
  SetHint(PortEdit,
          QStringLiteral("Port|Der TCP-Port, an dem ser2net die Schnittstelle anbietet (1 bis "
                         "65535)."));
  auto *form = new QFormLayout;
  form->addRow(QStringLiteral("&Rechner:"), HostEdit);
  form->addRow(QStringLiteral("&Port:"), PortEdit);
  ProblemLabel = new QLabel(this);
  // Plain text, so the problem message is never read as rich text.
  ProblemLabel->setTextFormat(Qt::PlainText);
  ProblemLabel->setWordWrap(true);
  ProblemLabel->hide();

  auto *buttons = new QDialogButtonBox(this);
  OkButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  OkButton->setDefault(true);
  SetHint(OkButton, QStringLiteral("Schnittstelle übernehmen|Nimmt die Netzwerk-Schnittstelle in "
                                   "die Liste auf und wählt sie aus."));
  CancelButton = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  SetHint(CancelButton, QStringLiteral("Nicht übernehmen|Schließt das Fenster, ohne die Liste "
                                       "zu ändern."));
  HelpButton = buttons->addButton(QStringLiteral("&Hilfe"), QDialogButtonBox::HelpRole);
  SetHint(HelpButton, QStringLiteral("Hilfe öffnen|Öffnet die Hilfeseite zu diesem Fenster."));

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(form);
  layout->addWidget(ProblemLabel);
  layout->addWidget(buttons);
  setMinimumWidth(360);

  // The buttons act on click, not through the box's roles: OK may keep the dialog open.
  connect(OkButton, &QPushButton::clicked, this, &TNetworkPortForm::OkClick);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, [] { RequestHelp(HelpContextId); });
}

void TNetworkPortForm::OkClick() {
  QString host = HostEdit->text().trimmed();
  const QString portText = PortEdit->text().trimmed();
  QString problem;
  // The host is checked as typed, with any brackets still around an IPv6 address.
  const bool hostValid = TPortAddress::ValidHost(host);
  if (!hostValid)
    problem = QStringLiteral("Der Rechner ist ungültig: erlaubt sind ein Name, eine "
                             "IPv4-Adresse oder eine IPv6-Adresse.");
  std::optional<TPortAddress> address;
  if (problem.isEmpty()) {
    if (host.startsWith(u'[') && host.endsWith(u']'))
      host = host.mid(1, host.size() - 2);
    address = TPortAddress::ParseNetwork(
        QStringLiteral("rfc2217://%1:%2")
            .arg(host.contains(u':') ? u'[' + host + u']' : host, portText));
    // The host is already known to be valid here, so a failed parse is blamed on the port text.
    if (!address)
      problem = QStringLiteral("Der Port ist ungültig: erlaubt ist eine Zahl von 1 bis 65535.");
  }
  if (!problem.isEmpty()) {
    ProblemLabel->setText(problem);
    ProblemLabel->show();
    // Room for the new line: a dialog does not grow by itself, it would squeeze the fields.
    layout()->activate();
    // The dialog grows only when the layout now needs more height than it has; it never shrinks.
    if (height() < heightForWidth(width()))
      resize(width(), heightForWidth(width()));
    (hostValid ? PortEdit : HostEdit)->setFocus();
    return;
  }
  // The address is set only on this path, so a cancelled dialog leaves it empty.
  FAddress = address;
  accept();
}

void TNetworkPortForm::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Centred after the base class has shown the dialog, when its final size is known.
  CentreOnOwnerScreen(this);
}
