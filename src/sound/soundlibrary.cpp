// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/soundlibrary.h"

#include "platform/errors.h"
#include "sound/mediaplayer.h"

#include <QLibrary>
#include <atomic>
#include <memory>
#include <mutex>

namespace platform {

namespace {

std::atomic<const SoundLibrary*> loaded{nullptr};

// By soname, as the packages install them; SDL2 first, which the mixer uses.
struct Libraries {
    QLibrary sdl{QStringLiteral("SDL2-2.0"), 0};
    QLibrary mixer{QStringLiteral("SDL2_mixer-2.0"), 0};
    QLibrary synth{QStringLiteral("fluidsynth"), 3};
};

// The functions first: `loaded` points at them, and so at the whole, which
// stays for the run (the audio thread runs the libraries' code to the end).
struct Loaded {
    SoundLibrary functions;
    Libraries libraries;
};

const SoundLibrary* load() {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    if (const SoundLibrary* done = loaded.load()) return done;
    auto made = std::make_unique<Loaded>();
    Libraries& libraries = made->libraries;
    for (QLibrary* library : {&libraries.sdl, &libraries.mixer, &libraries.synth})
        if (!library->load())
            throw Error(QStringLiteral("The sound library cannot be loaded: %1")
                            .arg(library->errorString()));
    SoundLibrary& functions = made->functions;
#define FOLDARIUM_SOUND_RESOLVE(library, name)                                                     \
    functions.name = reinterpret_cast<decltype(&::name)>(libraries.library.resolve(#name));        \
    if (!functions.name)                                                                           \
        throw Error(QStringLiteral("The sound library %1 has no %2")                               \
                        .arg(libraries.library.fileName(), QStringLiteral(#name)));
    FOLDARIUM_SOUND_FUNCTIONS(FOLDARIUM_SOUND_RESOLVE)
#undef FOLDARIUM_SOUND_RESOLVE
    loaded.store(&made.release()->functions);
    return loaded.load();
}

} // namespace

const SoundLibrary& sound() {
    if (const SoundLibrary* done = loaded.load()) return *done;
    return *load();
}

bool soundloaded() {
    return loaded.load() != nullptr;
}

} // namespace platform
