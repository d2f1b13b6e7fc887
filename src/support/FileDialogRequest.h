#pragma once

#include <QString>

// What a standard file dialog shows: for the event files and for the measurement export alike,
// so neither depends on the other to ask for a file name.
struct TFileDialogRequest {
  enum TKind {
    // Folder and file must exist.
    fdOpen,
    // The folder must exist; replacing an existing file is asked first.
    fdSave,
  };
  TKind Kind = fdOpen;
  QString Title;
  QString DefaultSuffix;
  // In Qt's form: "Name (*.x);;Other (*)".
  QString Filter;
  // The proposed file (save only).
  QString FileName;
  // Save only: whether choosing an existing file asks first. A file that is appended to, not
  // replaced, is chosen without the question.
  bool ConfirmOverwrite = true;
};
