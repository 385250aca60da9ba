// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound libraries (SDL2, SDL2_mixer, FluidSynth), loaded when the music
// first needs them rather than with the program: they and what they pull in
// are about as many libraries as the rest of the program, and most runs play
// no music. Only the media player uses them.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <fluidsynth.h>

namespace platform {

// The functions the media player calls, each by its library's own name.
#define FOLDARIUM_SOUND_FUNCTIONS(X)                                                               \
    X(sdl, SDL_InitSubSystem)                                                                      \
    X(sdl, SDL_QuitSubSystem)                                                                      \
    X(sdl, SDL_SetHint)                                                                            \
    X(sdl, SDL_SetHintWithPriority)                                                                \
    X(sdl, SDL_ResetHint)                                                                          \
    X(sdl, SDL_GetError)                                                                           \
    X(sdl, SDL_GetCurrentAudioDriver)                                                              \
    X(sdl, SDL_RWFromConstMem)                                                                     \
    X(mixer, Mix_OpenAudioDevice)                                                                  \
    X(mixer, Mix_QuerySpec)                                                                        \
    X(mixer, Mix_SetPostMix)                                                                       \
    X(mixer, Mix_HookMusic)                                                                        \
    X(mixer, Mix_HookMusicFinished)                                                                \
    X(mixer, Mix_HaltMusic)                                                                        \
    X(mixer, Mix_CloseAudio)                                                                       \
    X(mixer, Mix_LoadMUS_RW)                                                                       \
    X(mixer, Mix_FreeMusic)                                                                        \
    X(mixer, Mix_PlayMusic)                                                                        \
    X(mixer, Mix_MusicDuration)                                                                    \
    X(synth, fluid_set_log_function)                                                               \
    X(synth, new_fluid_settings)                                                                   \
    X(synth, delete_fluid_settings)                                                                \
    X(synth, fluid_settings_setnum)                                                                \
    X(synth, new_fluid_synth)                                                                      \
    X(synth, delete_fluid_synth)                                                                   \
    X(synth, fluid_is_soundfont)                                                                   \
    X(synth, fluid_synth_sfload)                                                                   \
    X(synth, fluid_synth_write_s16)                                                                \
    X(synth, fluid_synth_system_reset)                                                             \
    X(synth, new_fluid_player)                                                                     \
    X(synth, delete_fluid_player)                                                                  \
    X(synth, fluid_player_add_mem)                                                                 \
    X(synth, fluid_player_play)                                                                    \
    X(synth, fluid_player_stop)                                                                    \
    X(synth, fluid_player_get_status)

struct SoundLibrary {
#define FOLDARIUM_SOUND_POINTER(library, name) decltype(&::name) name = nullptr;
    FOLDARIUM_SOUND_FUNCTIONS(FOLDARIUM_SOUND_POINTER)
#undef FOLDARIUM_SOUND_POINTER
};

// Loads the libraries at the first call and keeps them for the run. Throws
// Error naming what is missing when a library or a function cannot be
// loaded; the next call tries again. (Whether they are: soundloaded() in
// mediaplayer.h.)
const SoundLibrary& sound();

} // namespace platform
