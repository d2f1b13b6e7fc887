#pragma once

#include <QString>

// The user's personal documents folder, without a trailing "/". The untitled event file is
// proposed there.
QString PersonalFolder();
