#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a call on the main thread (through a self-pipe), so that a
// program started from a terminal or a service manager shuts down in order, like a closed window.
class TQuitSignals : public QObject {
  Q_OBJECT
public:
  explicit TQuitSignals(std::function<void()> onQuit, QObject *parent = nullptr);
  ~TQuitSignals() override;

private:
  std::function<void()> FOnQuit;
  QSocketNotifier *FNotifier = nullptr;
};
