#pragma once
// Opening a document with the desktop's associated application.
#include <QString>

namespace platform {

inline constexpr int SW_SHOW = 5;

// Starts `xdg-open` detached with directory + name as one argument (never
// through a shell) and `directory` as working directory. Nothing is truncated;
// the result is not reported. `parameters` and `showmode` have no meaning for
// xdg-open and are accepted for the callers' sake.
void launchfile(const QString& name, const QString& parameters, const QString& directory,
                int showmode);

} // namespace platform
