#pragma once

#include "support/Exceptions.h"

#include <QObject>

#include <functional>

class QSocketNotifier;

KZ_BASE_EXCEPTION(EQuitSignals, EKlimoZazaver)
KZ_EXCEPTION(ECouldNotWatchQuitSignals, EQuitSignals,
             "Die Signale zum Beenden des Programms konnten nicht überwacht werden.")

// Turns SIGINT and SIGTERM into a call on the main thread (through a self-pipe), so that a
// program started from a terminal or a service manager shuts down in order, like a closed window.
class TQuitSignals : public QObject {
  Q_OBJECT
public:
  // Raises ECouldNotWatchQuitSignals when the pipe cannot be made (no file descriptors left).
  explicit TQuitSignals(std::function<void()> onQuit, QObject *parent = nullptr);
  ~TQuitSignals() override;

private:
  std::function<void()> FOnQuit;
  QSocketNotifier *FNotifier = nullptr;
};
