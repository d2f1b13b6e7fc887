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
KZ_EXCEPTION(EMqttRefused, EMqtt, "Der MQTT-Broker hat die Verbindung abgelehnt.")
KZ_EXCEPTION(EMqttSetup, EMqtt, "Die Verbindung zum MQTT-Broker konnte nicht eingerichtet werden.")
