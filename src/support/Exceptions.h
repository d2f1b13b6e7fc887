#pragma once

#include <QString>

#include <exception>
#include <string>

// Root of every exception the program raises itself. Each unit derives one base class
// from it and one subclass per failure; the subclass carries a fixed German message. A failure
// whose name another unit uses as well for a different message lives in the namespace
// <Unit>Errors of its unit (StringUtilsErrors::EInvalidParameters beside the driver's).
class EKlimoZazaver : public std::exception {
public:
  explicit EKlimoZazaver(QString message);

  const QString &Message() const noexcept { return FMessage; }
  const char *what() const noexcept override { return FUtf8.c_str(); }

private:
  QString FMessage;
  std::string FUtf8;
};

// A failed operating-system call: carries errno and the system's description.
class EOSError : public EKlimoZazaver {
public:
  explicit EOSError(int errorCode);
  int ErrorCode() const noexcept { return FErrorCode; }

private:
  int FErrorCode;
};

// Raises EOSError for the current errno.
[[noreturn]] void RaiseLastOSError();

// Declares a unit's base exception class. (The names are class names and cannot be put in
// parentheses.)
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KZ_BASE_EXCEPTION(Name, Parent)                                                            \
  class Name : public Parent {                                                                     \
  public:                                                                                          \
    using Parent::Parent;                                                                          \
  };

// Declares a failure with its one fixed message (a UTF-8 string literal).
#define KZ_EXCEPTION(Name, Parent, Text)                                                           \
  class Name : public Parent {                                                                     \
  public:                                                                                          \
    Name() : Parent(QString::fromUtf8(Text)) {}                                                    \
  };
// NOLINTEND(bugprone-macro-parentheses)

// An index outside a list's range, whichever list: a caller's fault, the same for every list.
KZ_EXCEPTION(EInvalidIndex, EKlimoZazaver, "Es wurde ein ungültiger Index angegeben.")
