#pragma once

#include "support/Exceptions.h"

// Failures of the broker link that stop a start: the broker refuses us for good, so trying again
// would only repeat the refusal.
KZ_BASE_EXCEPTION(EMqtt, EKlimoZazaver)
KZ_EXCEPTION(EMqttAuthentication, EMqtt,
             "Der MQTT-Broker hat die Anmeldung abgelehnt: Benutzername oder Passwort ist falsch.")
KZ_EXCEPTION(EMqttCertificate, EMqtt,
             "Die TLS-Verbindung zum MQTT-Broker ist gescheitert: Das Zertifikat des Brokers wurde "
             "nicht anerkannt.")
// Any other failed TLS handshake (a port that does not speak TLS, no common protocol version):
// the reason is OpenSSL's or the system's own text.
class EMqttTls : public EMqtt {
public:
  explicit EMqttTls(const QString &reason)
      : EMqtt(QStringLiteral("Die TLS-Verbindung zum MQTT-Broker ist gescheitert (%1).")
                  .arg(reason)) {}
};
KZ_EXCEPTION(EMqttRefused, EMqtt, "Der MQTT-Broker hat die Verbindung abgelehnt.")
KZ_EXCEPTION(EMqttSetup, EMqtt, "Die Verbindung zum MQTT-Broker konnte nicht eingerichtet werden.")
KZ_EXCEPTION(EMqttTlsSetup, EMqtt,
             "Die TLS-Verbindung zum MQTT-Broker konnte nicht eingerichtet werden "
             "(Zertifikatsspeicher des Systems in /etc/ssl/certs).")
