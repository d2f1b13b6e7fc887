#include "support/Hooks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>

#include <algorithm>

// The application event filter. A key event is seen once for the window it is delivered to
// and again for each widget it is forwarded to; only the first of these is reported.
class THookManager::TFilter final : public QObject {
public:
  explicit TFilter(THookManager *manager) : FManager(manager) {}

  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWindowType()) {
      const auto *key = static_cast<QKeyEvent *>(event);
      const bool down = type == QEvent::KeyPress;
      FManager->Notify(key->key(), key->modifiers().testFlag(Qt::AltModifier),
                       !down || key->isAutoRepeat(), down);
    }
    return false;
  }

  QPointer<QCoreApplication> Application;

private:
  THookManager *FManager;
};

THookManager::THookManager() = default;

THookManager::~THookManager() {
  FHandlers.clear();
  Uninstall();
}

bool THookManager::Installed() const { return FFilter != nullptr; }

void THookManager::Register(const void *object, THookEvent handler) {
  const auto found = std::find_if(FHandlers.begin(), FHandlers.end(),
                                  [object](const auto &c) { return c.Object == object; });
  if (found != FHandlers.end())
    throw EEventAlreadyRegistered();
  if (FHandlers.empty())
    Install();
  FHandlers.push_back({object, std::move(handler)});
}

void THookManager::Unregister(const void *object) {
  const auto found = std::find_if(FHandlers.begin(), FHandlers.end(),
                                  [object](const auto &c) { return c.Object == object; });
  if (found == FHandlers.end())
    throw EEventNotRegistered();
  // The filter belongs to the main thread and is taken away only there.
  if (FHandlers.size() == 1 && FFilter && FFilter->Application &&
      QThread::currentThread() != FFilter->Application->thread())
    throw ECouldNotUninstallHook();
  FHandlers.erase(found);
  if (FHandlers.empty())
    Uninstall();
}

void THookManager::Install() {
  QCoreApplication *application = QCoreApplication::instance();
  // Only the main thread's keyboard can be watched.
  if (!application || QThread::currentThread() != application->thread())
    throw ECouldNotInstallHook();
  FFilter = std::make_unique<TFilter>(this);
  FFilter->Application = application;
  application->installEventFilter(FFilter.get());
}

void THookManager::Uninstall() {
  if (!FFilter)
    return;
  // An application that is gone has dropped its filters already.
  if (FFilter->Application)
    FFilter->Application->removeEventFilter(FFilter.get());
  FFilter.reset();
}

void THookManager::Notify(int key, bool altDown, bool wasDown, bool keyDown) {
  // A handler may register or unregister others (or itself) while it runs.
  const std::vector<THookEventContainer> handlers = FHandlers;
  for (const THookEventContainer &container : handlers)
    if (container.Handler)
      container.Handler(this, key, altDown, wasDown, keyDown);
}

THookManager &HookManager() {
  static THookManager manager;
  return manager;
}
