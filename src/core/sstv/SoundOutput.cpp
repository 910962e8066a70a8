#include "core/sstv/SoundOutput.h"

#include "core/sstv/SoundDevices.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace sstv {

namespace {

using platform::fail;
using platform::FailureKind;

class DeviceOutput : public SoundOutput
{
public:
    explicit DeviceOutput(QAudioDevice device) : m_device(std::move(device)) {}
    ~DeviceOutput() override { stop(); }

    static QAudioFormat formatAt(int sampleRate)
    {
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        return format;
    }

    platform::Status check(int sampleRate) const override
    {
        if (!m_device.isFormatSupported(formatAt(sampleRate)))
            return fail(FailureKind::Refused,
                        QStringLiteral("the sound device %1 cannot play 16-bit mono at %2 Hz")
                            .arg(m_device.description())
                            .arg(sampleRate));
        return {};
    }

    platform::Status start(QIODevice *source, int sampleRate) override
    {
        if (platform::Status fits = check(sampleRate); !fits)
            return fits;
        m_sink = std::make_unique<QAudioSink>(m_device, formatAt(sampleRate));
        m_sink->setBufferSize(sampleRate / 4 * 2); // a quarter of a second: stop acts at once
        connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            if (!m_sink)
                return;
            const QAudio::Error error = m_sink->error();
            if (error != QAudio::NoError && error != QAudio::UnderrunError) {
                m_sink->stop();
                emit failed(QStringLiteral("the sound device %1 stopped: %2")
                                .arg(m_device.description(), errorText(error)));
            } else if (state == QAudio::IdleState) {
                // The source has ended and the device has played what it held (idle after an
                // underrun too: the source is only ever read to its end).
                m_sink->stop();
                emit drained();
            }
        });
        m_sink->start(source);
        if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState)
            return fail(FailureKind::Io, QStringLiteral("cannot play on the sound device %1: %2")
                                             .arg(m_device.description(),
                                                  errorText(m_sink->error())));
        return {};
    }

    void stop() override
    {
        if (!m_sink)
            return;
        std::unique_ptr<QAudioSink> sink = std::move(m_sink);
        sink->disconnect(this);
        sink->stop();
    }

private:
    static QString errorText(QAudio::Error error)
    {
        switch (error) {
        case QAudio::OpenError:
            return QStringLiteral("it cannot be opened (busy, or unplugged)");
        case QAudio::IOError:
            return QStringLiteral("it stopped taking sound (unplugged?)");
        case QAudio::FatalError:
            return QStringLiteral("it is no longer usable");
        default:
            return QStringLiteral("it does not play");
        }
    }

    QAudioDevice m_device;
    std::unique_ptr<QAudioSink> m_sink;
};

} // namespace

std::vector<OutputDevice> outputDevices()
{
    return listedDevices<OutputDevice>(QMediaDevices::defaultAudioOutput(), QMediaDevices::audioOutputs());
}

platform::Result<std::unique_ptr<SoundOutput>> openSoundOutput(const QString &deviceId)
{
    if (deviceId.isEmpty()) {
        const QAudioDevice preferred = QMediaDevices::defaultAudioOutput();
        if (preferred.isNull())
            return fail(FailureKind::NotFound,
                        QStringLiteral("no sound device: nothing can be sent (is the sound "
                                       "server running?)"));
        return std::unique_ptr<SoundOutput>(std::make_unique<DeviceOutput>(preferred));
    }
    if (const std::optional<QAudioDevice> device = deviceWithId(deviceId, QMediaDevices::audioOutputs()))
        return std::unique_ptr<SoundOutput>(std::make_unique<DeviceOutput>(*device));
    return fail(FailureKind::NotFound,
                QStringLiteral("the sound device %1 is not present (unplugged?)").arg(deviceId));
}

} // namespace sstv
