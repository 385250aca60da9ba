#pragma once
// Opening a document with the desktop's associated application.
#include <QString>

namespace platform {

inline constexpr int SW_SHOW = 5;

// Starts `xdg-open` detached with diskpath(directory + name), always absolute,
// as its one argument (never through a shell) and diskpath(directory) as
// working directory. Nothing is truncated; the result is not reported, and a
// failed start throws nothing. An empty name opens nothing. `parameters` and
// `showmode` have no meaning for xdg-open and are accepted for the callers' sake.
void launchfile(const QString& name, const QString& parameters, const QString& directory,
                int showmode);

} // namespace platform
