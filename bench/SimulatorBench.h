#pragma once

#include "BenchMain.h"
#include "klimobox-sim/KlimoboxSimulator.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdlib>

// A ports directory of the benchmark's own, so that the scans and the simulator see only what
// the program puts there plus the machine's fixed device table.
inline QTemporaryDir &PortsDir() {
  static QTemporaryDir dir;
  return dir;
}

// A simulator on port `port` of the ports directory that keeps the pace of a real box's line
// (9600 bit/s) and keeps no record of the commands it was sent.
inline TSimulatorOptions PacedSimulatorOptions(int port) {
  TSimulatorOptions options;
  options.Port = port;
  options.PortsDir = PortsDir().path().toStdString();
  options.Baud = 9600;
  options.RecordCommands = false;
  return options;
}

// The main of a benchmark against the simulator: an application object for the event loop, and
// $KLIMO_ZAZAVER_PORTS set to the ports directory before any benchmark runs.
inline int RunSimulatorBenchmarks(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (!PortsDir().isValid())
    return 1;
  setenv("KLIMO_ZAZAVER_PORTS", PortsDir().path().toUtf8().constData(), 1);
  return RunBenchmarks(argc, argv);
}
