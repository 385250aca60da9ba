// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/mediaplayer.h"

#include "platform/errors.h"
#include "sound/midilength.h"
#include "sound/musicheader.h"
#include "storage/fileops.h"
#include "storage/paths.h"

#include "sound/soundlibrary.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// Written on SDL's audio thread, read anywhere: nothing but atomics there.
std::atomic<qint64> mixframes{0};
// The largest absolute sample since the last reset, 0 to 32768; resetmixlevels() clears it
// together with the frame count.
std::atomic<int> mixpeak{0};
// Counts finished pieces instead of flagging one, so it needs no reset: a piece compares it with
// the value it noted at its own start.
std::atomic<unsigned> musicfinished{0};

void SDLCALL postmix(void*, Uint8* stream, int len) {
    // The cast holds because tryopendevice() asks for signed 16-bit samples and allows only the
    // frequency to change.
    const auto* samples = reinterpret_cast<const Sint16*>(stream);
    const int count = len / int(sizeof(Sint16));
    // Samples are widened to int before abs(), so -32768 gives 32768 instead of overflowing.
    int peak = 0;
    for (int i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    // Two samples make one stereo frame: 4096 bytes are 2048 samples and 1024 frames.
    mixframes.fetch_add(count / 2);
    int seen = mixpeak.load();
    // Raises the shared peak but never lowers it. A failed exchange reloads seen, so the loop ends
    // once this peak is stored or a larger one is already there.
    while (peak > seen && !mixpeak.compare_exchange_weak(seen, peak)) {
    }
}

void SDLCALL musicdone() {
    musicfinished.fetch_add(1);
}

QString sdlerror() {
    return QString::fromUtf8(sound().SDL_GetError());
}

// The audio device, shared by the players that have opened a piece.
struct Device {
    // Players holding the device; it is opened when this leaves 0 and closed when it returns
    // there.
    int users = 0;
    int rate = 44100;
    QString driver;
};
Device device;

bool tryopendevice() {
    if (sound().SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) return false;
    // Signed 16-bit stereo always: the post-mix check and the synthesizer rely on it.
    if (sound().Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr,
                                    SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) < 0) {
        // Undoes the initialization, so that a second attempt starts the audio subsystem afresh
        // and picks its driver again.
        sound().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

void opendevice() {
    if (device.users > 0) {
        ++device.users;
        return;
    }
    // Before SDL starts: Ctrl+C and SIGTERM stay the program's.
    sound().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!tryopendevice()) {
        // No sound card: the dummy driver keeps the music state working.
        const QString first = sdlerror();
        sound().SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        const bool opened = tryopendevice();
        // The override lasts for this one attempt; a later opening looks for a real device again.
        sound().SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        // Thrown before users changes, so a failed opening leaves nothing for closedevice() to
        // balance.
        if (!opened) throw Error(QStringLiteral("No audio device can be opened: %1").arg(first));
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    // The device may run at another rate than the 44100 asked for, and the synthesizer has to
    // render at the real one.
    sound().Mix_QuerySpec(&rate, &format, &channels);
    device.rate = rate;
    device.driver = QString::fromUtf8(sound().SDL_GetCurrentAudioDriver());
    device.users = 1;
    sound().Mix_SetPostMix(postmix, nullptr);
    sound().Mix_HookMusicFinished(musicdone);
}

std::function<void()>& audioclosehook() {
    static std::function<void()> hook;
    return hook;
}

void closedevice() {
    // Only the last player to leave goes on to the teardown below.
    if (--device.users > 0) return;
    if (audioclosehook()) audioclosehook()();
    // The callbacks are taken out before the mixer closes, so none of them runs during the
    // teardown.
    sound().Mix_HookMusic(nullptr, nullptr);
    sound().Mix_HookMusicFinished(nullptr);
    sound().Mix_HaltMusic();
    sound().Mix_SetPostMix(nullptr, nullptr);
    sound().Mix_CloseAudio();
    sound().SDL_QuitSubSystem(SDL_INIT_AUDIO); // the audio thread ends here
    device.driver.clear();
}

// One General MIDI synthesizer for the whole run: its sound font takes tens of
// milliseconds to load, too long for every piece.
struct Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int rate = 0;
    ~Synth() {
        // The synthesizer goes before the settings it was made from.
        if (synth) sound().delete_fluid_synth(synth);
        if (settings) sound().delete_fluid_settings(settings);
    }
};

std::shared_ptr<Synth>& loadedsynth() {
    static std::shared_ptr<Synth> synth;
    return synth;
}

QStringList& soundfontlist() {
    static QStringList list = defaultsoundfonts();
    return list;
}

std::shared_ptr<Synth> synthesizer(int rate) {
    std::shared_ptr<Synth>& loaded = loadedsynth();
    // A synthesizer renders at one fixed rate, so another device rate needs a new one. Pieces that
    // share the old one keep it alive until they are gone.
    if (loaded && loaded->rate == rate) return loaded;
    // Our errors say what failed; FluidSynth's own lines would only repeat it.
    for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        sound().fluid_set_log_function(level, nullptr, nullptr);
    // Stays local until a sound font has loaded: an error on the way frees it and leaves the
    // previously loaded synthesizer in place.
    auto made = std::make_shared<Synth>();
    made->rate = rate;
    made->settings = sound().new_fluid_settings();
    sound().fluid_settings_setnum(made->settings, "synth.sample-rate", rate);
    sound().fluid_settings_setnum(made->settings, "synth.gain", 1.0);
    made->synth = sound().new_fluid_synth(made->settings);
    if (!made->synth) throw Error(QStringLiteral("the MIDI synthesizer cannot be started"));
    // A path that is no sound font or fails to load is passed over; only when the whole list is
    // used up does this throw.
    for (const QString& path : soundfontlist()) {
        const QByteArray local = path.toLocal8Bit();
        if (sound().fluid_is_soundfont(local.constData()) &&
            sound().fluid_synth_sfload(made->synth, local.constData(), 1) != FLUID_FAILED) {
            loaded = made;
            return loaded;
        }
    }
    throw Error(QStringLiteral("no General MIDI sound font can be loaded (tried %1)")
                    .arg(soundfontlist().join(QStringLiteral(", "))));
}

} // namespace

QStringList defaultsoundfonts() {
    return {QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2"),
            QStringLiteral("/usr/share/sounds/sf3/default-GM.sf3"),
            QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2"),
            QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2")};
}

void setsoundfonts(const QStringList& paths) {
    soundfontlist() = paths;
    loadedsynth().reset();
}

void preparesynthesizer() {
    // Before a device is open its rate is unknown and 44100 is assumed. If the device then opens
    // at another rate, the first MIDI piece makes a new synthesizer.
    synthesizer(device.users > 0 ? device.rate : 44100);
}

void setaudioclosehook(std::function<void()> hook) {
    audioclosehook() = std::move(hook);
}

QString audiodriver() {
    return device.driver;
}

MixLevels mixlevels() {
    return {mixframes.load(), mixpeak.load()};
}

void resetmixlevels() {
    mixframes.store(0);
    mixpeak.store(0);
}

// One opened file. At most one piece in the process sounds at a time.
struct TMediaPlayer::Piece {
    // The piece that holds the mixer's music output, or null. It is not owned; silence(), also
    // called by the destructor, clears it before the piece goes.
    inline static Piece* sounding = nullptr;

    QString path;
    MusicFormat format = MusicFormat::None;
    QByteArray bytes; // what the decoder or synthesizer reads from
    // Milliseconds; -1 when the duration is unknown.
    qint64 length = -1;
    Mix_Music* music = nullptr;
    unsigned finishedmark = 0;
    std::shared_ptr<Synth> synth;
    fluid_player_t* player = nullptr;
    // Set on the audio thread by mixmidi() and read by ended().
    std::atomic<bool> synthdone{false};
    QElapsedTimer clock;
    bool started = false;
    bool cutoff = false;           // another piece took the sound
    mutable qint64 endlength = -1; // the length found at the end, when none was known

    ~Piece() {
        // Silencing comes first, so the audio thread no longer uses the player or the music when
        // they are freed. The members bytes and synth outlive this body, as both objects still
        // depend on them.
        silence();
        if (player) sound().delete_fluid_player(player);
        if (music) sound().Mix_FreeMusic(music);
    }

    // The synthesizer's part of SDL's mixing, on the audio thread.
    static void SDLCALL mixmidi(void* udata, Uint8* stream, int len) {
        auto* piece = static_cast<Piece*>(udata);
        // A stereo frame takes 4 bytes. Left and right go to the same buffer, at offsets 0 and 1
        // with a step of 2, which interleaves them.
        sound().fluid_synth_write_s16(piece->synth->synth, len / 4, stream, 0, 2, stream, 1, 2);
        if (sound().fluid_player_get_status(piece->player) == FLUID_PLAYER_DONE)
            piece->synthdone.store(true);
    }

    void start() {
        // A piece starts at most once: Play() on one that is playing or has ended does nothing.
        if (started) return;
        if (sounding) {
            sounding->silence();
            // Makes the displaced piece count as ended, since its clock would otherwise run on
            // without sound.
            sounding->cutoff = true;
        }
        if (format == MusicFormat::Midi) {
            synth = synthesizer(device.rate);
            player = sound().new_fluid_player(synth->synth);
            if (!player ||
                sound().fluid_player_add_mem(player, bytes.constData(), size_t(bytes.size())) !=
                    FLUID_OK ||
                sound().fluid_player_play(player) != FLUID_OK)
                throw Error(QStringLiteral("the MIDI player cannot be started"));
            // Hooked last: from here on the audio thread uses the synthesizer and the player, so
            // both must be complete.
            sound().Mix_HookMusic(mixmidi, this);
        } else {
            // Read after the previous piece was halted, so that its finish is not taken for this
            // one's, and before playing starts, so that even a very short piece's end is noticed.
            finishedmark = musicfinished.load();
            if (sound().Mix_PlayMusic(music, 0) < 0) throw Error(sdlerror());
        }
        clock.start();
        started = true;
        // Set only on success; after a throw no piece is sounding and this one can be tried again.
        sounding = this;
    }

    // Stops the sound at once; Mix_HookMusic returns only when the mixing
    // callback is not running, so the synthesizer is ours again after it.
    void silence() {
        // A piece that was cut off or never started must not halt the one that sounds now.
        if (sounding != this) return;
        sounding = nullptr;
        if (format == MusicFormat::Midi) {
            sound().Mix_HookMusic(nullptr, nullptr);
            sound().fluid_player_stop(player);
            // The synthesizer is shared, so held notes and controller settings are cleared before
            // the next piece uses it.
            sound().fluid_synth_system_reset(synth->synth);
        } else {
            sound().Mix_HaltMusic();
        }
    }

    // The musical length played, or the synthesizer or decoder said it ended.
    bool ended() const {
        if (!started) return false;
        // A piece that was cut off reports its end position, not the moment it lost the sound.
        if (cutoff) return true;
        if (format == MusicFormat::Midi ? synthdone.load() : musicfinished.load() != finishedmark)
            return true;
        return length >= 0 && clock.elapsed() >= length;
    }

    qint64 knownlength() const {
        if (length >= 0) return length;
        // Measured at the first query that finds the piece ended and then kept, so later queries
        // agree.
        if (endlength < 0 && ended()) endlength = clock.elapsed();
        return endlength;
    }

    qint64 position() const {
        if (!started) return 0;
        if (ended()) return knownlength();
        const qint64 played = clock.elapsed();
        // The clock may pass the length after ended() has looked at it, hence the cap.
        return length >= 0 ? std::min(played, length) : played;
    }
};

TMediaPlayer::TMediaPlayer() = default;

TMediaPlayer::~TMediaPlayer() {
    // The music must be freed while the mixer is still open, so the piece goes before the device.
    closepiece();
    if (m_hasdevice) closedevice();
}

void TMediaPlayer::closepiece() {
    if (!m_piece) return;
    // Saved before the piece is destroyed, so Position() can still answer after Close().
    m_closedposition = m_piece->position();
    m_piece.reset();
}

void TMediaPlayer::Open() {
    closepiece();
    m_closedposition = 0;
    const QString path = m_filename;
    const QString disk = diskpath(path);
    std::optional<QByteArray> bytes = fileops().readall(disk);
    if (!bytes) {
        // Looked up only to choose the message: an existing file could not be read, a missing one
        // is named as such.
        const std::optional<FileInfo> info = fileops().stat(disk);
        throw Error(info ? QStringLiteral("Cannot read the music file %1").arg(path)
                         : QStringLiteral("The music file %1 does not exist").arg(path));
    }
    // Held locally until everything has succeeded, so any throw below leaves no piece open.
    auto piece = std::make_unique<Piece>();
    piece->path = path;
    piece->format = musicformat(*bytes);
    if (piece->format == MusicFormat::None)
        throw Error(QStringLiteral("Cannot play %1: it is not a MIDI, WAV, AIFF, Ogg, FLAC, MP3 or "
                                   "module file")
                        .arg(path));
    if (piece->format == MusicFormat::Midi) {
        const std::optional<qint64> length = midilengthms(*bytes);
        if (!length)
            throw Error(QStringLiteral("Cannot play %1: the MIDI file is damaged").arg(path));
        piece->length = *length;
        piece->bytes = midimetrical(*bytes);
    } else {
        // The decoders trust their headers: a nonsense one must never reach them.
        const QString fault = musicheaderfault(piece->format, *bytes);
        if (!fault.isEmpty())
            throw Error(
                QStringLiteral("Cannot play %1: the file is damaged (%2)").arg(path, fault));
        piece->bytes = *bytes;
    }
    if (!m_hasdevice) {
        opendevice();
        // Set after opendevice() returns: if it throws, the destructor must not release a device
        // this player never got.
        m_hasdevice = true;
    }
    if (piece->format != MusicFormat::Midi) {
        // The stream reads straight from piece->bytes without a copy, so that array must stay
        // unchanged as long as the music exists.
        SDL_RWops* rw =
            sound().SDL_RWFromConstMem(piece->bytes.constData(), int(piece->bytes.size()));
        // The 1 hands the stream over to the mixer, which frees it.
        piece->music = sound().Mix_LoadMUS_RW(rw, 1);
        if (!piece->music) throw Error(QStringLiteral("Cannot play %1: %2").arg(path, sdlerror()));
        const double seconds = sound().Mix_MusicDuration(piece->music);
        // A duration of 2.5 seconds becomes 2500; zero or a negative answer means unknown and
        // becomes -1.
        piece->length = seconds > 0 ? qRound64(seconds * 1000) : -1;
    }
    m_piece = std::move(piece);
}

void TMediaPlayer::Play() {
    if (!m_piece) throw Error(QStringLiteral("No music file is open"));
    try {
        m_piece->start();
    } catch (const Error& e) {
        throw Error(QStringLiteral("Cannot play %1: %2").arg(m_piece->path, e.message()));
    }
}

void TMediaPlayer::Close() {
    closepiece();
}

qint64 TMediaPlayer::Length() const {
    if (!m_piece) throw Error(QStringLiteral("No music file is open"));
    return m_piece->knownlength();
}

qint64 TMediaPlayer::Position() const {
    return m_piece ? m_piece->position() : m_closedposition;
}

} // namespace platform
