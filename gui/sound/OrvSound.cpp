// Sound playing, in a module of its own (liborvsound.so) that the GUI module
// loads the first time a program plays a sound: starting Qt Multimedia costs
// a quarter of a second, which no other program should pay.
//
// orv_sound_play runs on the GUI thread. It answers 0 when the sound has
// started, 1 when there is no audio output, 2 when the file cannot be read,
// 3 when it is no WAV or OGG file, 4 when there is no sound backend.
#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <QtGlobal>
#include <cstring>
#include <memory>

#define SOUND_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

QtMessageHandler earlier = nullptr;

// The sound backend's own complaints (no server, no device) are no news to
// the program's user: the result says what happened.
void quiet(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type != QtFatalMsg && context.category &&
        (strncmp(context.category, "qt.multimedia", 13) == 0 || strncmp(context.category, "qt.audio", 8) == 0))
        return;
    if (type == QtWarningMsg && (message.contains("PulseAudio") || message.contains("GStreamer"))) return;
    if (earlier) earlier(type, context, message);
}

struct Sound {
    std::unique_ptr<QAudioOutput> output;
    std::unique_ptr<QMediaPlayer> player;
};
// The sound playing now: a new one replaces it. Never destroyed when the
// process ends (Qt may be gone by then), only when the event loop quits.
Sound *current = nullptr;

void stop() {
    delete current;
    current = nullptr;
}

bool backendPresent() {
    // The player needs GStreamer's base plugins (without them it crashes).
    for (const char *folder : {"/usr/lib/x86_64-linux-gnu/gstreamer-1.0", "/usr/lib/aarch64-linux-gnu/gstreamer-1.0",
                               "/usr/lib/gstreamer-1.0", "/usr/lib64/gstreamer-1.0"})
        if (QFile::exists(QString(folder) + "/libgstplayback.so")) return true;
    return false;
}

}  // namespace

SOUND_EXPORT int orv_sound_play(const char *file, int loop) {
    static bool started = false;
    if (!started) {
        earlier = qInstallMessageHandler(quiet);
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, stop);
        started = true;
    }
    if (!file || !*file) return 2;
    QFile in(QString::fromUtf8(file));
    if (!in.open(QIODevice::ReadOnly)) return 2;
    QByteArray head = in.read(12);
    in.close();
    bool wav = head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
    bool ogg = head.startsWith("OggS");
    if (!wav && !ogg) return 3;
    if (QMediaDevices::audioOutputs().isEmpty()) return 1;
    if (!backendPresent()) return 4;
    stop();
    auto sound = std::make_unique<Sound>();
    sound->output = std::make_unique<QAudioOutput>(QMediaDevices::defaultAudioOutput());
    sound->player = std::make_unique<QMediaPlayer>();
    sound->player->setAudioOutput(sound->output.get());
    sound->player->setLoops(loop > 0 ? QMediaPlayer::Infinite : 1);
    sound->player->setSource(QUrl::fromLocalFile(QFileInfo(in.fileName()).absoluteFilePath()));
    sound->player->play();
    current = sound.release();
    return 0;
}
