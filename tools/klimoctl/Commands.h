#pragma once

#include <QStringList>

// Each klimoctl command gets the arguments after its name and returns the exit status.
int RunPortsCommand(const QStringList &args);
int RunPollCommand(const QStringList &args);
int RunBeepCommand(const QStringList &args);
int RunOutputCommand(const QStringList &args);
int RunEventsCommand(const QStringList &args);
int RunWatchCommand(const QStringList &args);
int RunHistoryCommand(const QStringList &args);
