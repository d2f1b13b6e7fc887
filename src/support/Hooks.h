#pragma once

#include "support/Exceptions.h"

#include <functional>
#include <memory>
#include <vector>

KZ_BASE_EXCEPTION(EHooks, EKlimoZazaver)
KZ_EXCEPTION(ECouldNotInstallHook, EHooks, "Ein Hook konnte nicht installiert werden.")
KZ_EXCEPTION(ECouldNotUninstallHook, EHooks, "Ein Hook konnte nicht entfernt werden.")
KZ_EXCEPTION(EEventAlreadyRegistered, EHooks, "Ein Hook-Ereignis wurde bereits registriert.")
KZ_EXCEPTION(EEventNotRegistered, EHooks, "Ein Hook-Ereignis wurde nicht registriert.")

class THookManager;

// A handler for every key event of the main thread: Key is the Qt key code; AltDown tells
// whether Alt is held, WasDown whether the key was down before the event (a press repeated by
// the keyboard, or a release), KeyDown whether the key goes (or stays) down.
using THookEvent =
    std::function<void(THookManager *sender, int key, bool altDown, bool wasDown, bool keyDown)>;

// One registered handler and the object it belongs to.
struct THookEventContainer {
  const void *Object = nullptr;
  THookEvent Handler;
};

// Lets objects watch the keyboard of the whole program: while at least one handler is
// registered, an event filter on the application sees every key press and release of the main
// thread, whichever widget has the focus, and hands it to every handler; the event then goes on
// to its window as usual. Main thread only.
class THookManager {
public:
  THookManager();
  ~THookManager();
  THookManager(const THookManager &) = delete;
  THookManager &operator=(const THookManager &) = delete;

  // One handler per object. The first registration installs the filter: raises
  // ECouldNotInstallHook without an application object or off its thread, and
  // EEventAlreadyRegistered for an object registered before.
  void Register(const void *object, THookEvent handler);
  // The last removal takes the filter away again (raises ECouldNotUninstallHook off the main
  // thread). Raises EEventNotRegistered for an object without a handler.
  void Unregister(const void *object);

  int Count() const { return static_cast<int>(FHandlers.size()); }
  bool Installed() const;

  // Hands one key event to every handler (the filter's work; callable directly).
  void Notify(int key, bool altDown, bool wasDown, bool keyDown);

private:
  class TFilter;

  void Install();
  void Uninstall();

  std::vector<THookEventContainer> FHandlers;
  std::unique_ptr<TFilter> FFilter;
};

// The program's hook manager, made on first use and freed when the program ends.
THookManager &HookManager();
