#pragma once

#include <QValidator>

// Refuses text that an event file cannot store (characters outside Windows-1252, and NUL), so
// whatever is typed or pasted into a name, application or parameters field can be saved.
class TEventTextValidator : public QValidator {
  Q_OBJECT
public:
  using QValidator::QValidator;
  State validate(QString &input, int &pos) const override;
};
