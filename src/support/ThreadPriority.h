#pragma once

#include <QThread>

// Thread priorities on Linux are nice values, one per thread. Each of QThread's levels is a step
// from the nice value the thread started with, so a program started under "nice" keeps its
// workers one step above its own main thread, not above everyone else. Raising a priority needs
// a privilege the program usually lacks; the callers treat every change as best effort.

// The step of one level: 0 for NormalPriority and InheritPriority, which leave a thread alone.
int NiceStepOfPriority(QThread::Priority priority);
// The nice value for a level, counted from baseNice and kept within what the kernel accepts.
int NiceOfPriority(int baseNice, QThread::Priority priority);
