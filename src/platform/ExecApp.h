#pragma once

#include "support/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

KZ_BASE_EXCEPTION(EExecApp, EKlimoZazaver)

// The process could not be created (no such file, not executable, no such working directory).
class EExecutionFailed : public EExecApp {
public:
  explicit EExecutionFailed(const QString &fileName);
};

// Waiting for the process failed.
class EWaitFailed : public EExecApp {
public:
  explicit EWaitFailed(const QString &fileName);
};

// The process did not end within the time-out; it goes on running.
class ETimeOut : public EExecApp {
public:
  explicit ETimeOut(const QString &fileName);
};

// Variables of our environment that hold secrets of ours (the MQTT broker's password): no
// program we start inherits them.
inline constexpr const char *SecretEnvironmentVariables[] = {"KLIMO_ZAZAVER_MQTT_PASSWORD"};

// The time limit of a wait that waits as long as the program runs.
inline constexpr std::uint32_t NoTimeLimit = 0xFFFFFFFFu;

// The arguments that follow the program: Parameters split at blanks, where double quotes group
// a piece with blanks and three double quotes stand for one literal quote. No shell is involved,
// so nothing is expanded.
QStringList SplitParameters(const QString &parameters);

// The working directory of a new process: Directory, or, when that is empty, the directory part
// of FileName ("/opt/tools/" for "/opt/tools/app"); empty for a bare name, which means the
// caller's current directory.
QString ApplicationDirectory(const QString &fileName, const QString &directory);

// Starts FileName with Parameters in a new session, in the working directory above. The program
// gets FileName as its first argument and the split Parameters after it, the caller's
// environment without the SecretEnvironmentVariables, no open files of the caller, input and output
// from /dev/null and the caller's error output. A bare FileName is looked up along PATH.
//
// Without Wait the function returns as soon as the process exists and gives no exit code; the
// process is reaped in the background when it ends, so it never lingers as a zombie. With Wait it
// waits up to Timeout milliseconds (NoTimeLimit: without limit) and returns the exit code (a
// process killed by signal n gives 128 + n). On a time-out the process keeps running.
//
// Raises EExecutionFailed, EWaitFailed or ETimeOut with the file name in the message, and
// EOSError when the exit code cannot be read.
std::optional<std::uint32_t> ExecuteApplication(const QString &fileName, const QString &parameters,
                                                const QString &directory, bool wait,
                                                std::uint32_t timeout);

// Runs Program (looked up along PATH when bare) with Arguments, the caller's environment without
// the SecretEnvironmentVariables, input from /dev/null and error output discarded, and returns what
// it wrote to its output when it ended with status 0 within Timeout milliseconds. A program that
// cannot be started, fails or runs too long gives nothing; one that runs too long is killed. Used
// for short queries of the desktop (xdg-mime); Qt's QProcess is avoided because its vfork-style
// start hides the parent's later locking from ThreadSanitizer.
std::optional<QByteArray>
ReadApplicationOutput(const QString &program, const QStringList &arguments, std::uint32_t timeout);
