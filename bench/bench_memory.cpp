// Resident memory of the window program with a full measurement store and the "Diagramm" page
// showing all of it: the state after an hour of polling every second. Prints the process's
// resident set size (VmRSS) before and after, in MiB.
//
// Runs on the platform Qt picks (xcb under Xvfb or a desktop; offscreen when QT_QPA_PLATFORM
// says so). The box is a fake serial platform, so no port of the machine is touched.

#include "app/StartOptions.h"
#include "app_ui/Application.h"
#include "app_ui/MainForm.h"
#include "device_testing/FakeSerialPlatform.h"
#include "support/DateTime.h"

#include <QFile>
#include <QTabWidget>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

namespace {

double ResidentMiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return -1;
}

} // namespace

int main(int argc, char **argv) {
  TApplication app(argc, argv);
  TApplication::setQuitOnLastWindowClosed(false);
  TMainForm form(TStartOptions{}, std::make_shared<TFakeSerialPlatform>());
  TApplication::processEvents();
  const double empty = ResidentMiB();

  // An hour of polls at one second, as the acquisition would have stored them. The store is
  // reached past its read-only accessor because polling a real hour is no benchmark.
  auto &store = const_cast<TMeasurements &>(form.Acquisition().Measurements());
  const TDateTime start = NowDateTime() - 1.0 / 24.0;
  for (int i = 0; i < MaxMeasurements; ++i) {
    const double phase = i / 600.0 * std::numbers::pi;
    store.Add({{21.0 + std::sin(phase), 450.0 * std::cos(phase / 6) + 450,
                30.0 + 10 * std::sin(phase * 3), 1.5, 4700.0, i % 300 < 150},
               start + i / 86400.0});
  }
  form.Pages().setCurrentIndex(1);
  form.UpdateChart();
  for (int i = 0; i < 20; ++i)
    TApplication::processEvents();
  const double full = ResidentMiB();

  std::printf("resident memory: %.1f MiB with an empty store, %.1f MiB with %d records and "
              "the Diagramm page shown\n",
              empty, full, store.Count());
  return 0;
}
