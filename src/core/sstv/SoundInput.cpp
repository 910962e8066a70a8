#include "core/sstv/SoundInput.h"

#include "core/sstv/SoundDevices.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

namespace sstv {

namespace {

using platform::fail;
using platform::FailureKind;

QAudioFormat monoAt(int rate)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

class DeviceInput : public SoundInput
{
public:
    DeviceInput(QAudioDevice device, int rate) : m_device(std::move(device)), m_rate(rate) {}
    ~DeviceInput() override { stop(); }

    platform::Status start() override
    {
        stop();
        m_source = std::make_unique<QAudioSource>(m_device, monoAt(m_rate));
        // A tenth of a second a read: the receive window follows the picture closely.
        m_source->setBufferSize(m_rate / 10 * 2 * 4);
        connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State) {
            if (!m_source)
                return;
            const QAudio::Error error = m_source->error();
            if (error != QAudio::NoError && error != QAudio::UnderrunError) {
                const QString why = errorText(error);
                stop();
                emit failed(QStringLiteral("the sound input %1 stopped: %2")
                                .arg(m_device.description(), why));
            }
        });
        m_io = m_source->start(); // pull mode: readyRead when samples wait
        if (!m_io || m_source->error() != QAudio::NoError) {
            const QString why = errorText(m_source->error());
            stop();
            return fail(FailureKind::Io, QStringLiteral("cannot listen to the sound input %1: %2")
                                             .arg(m_device.description(), why));
        }
        connect(m_io, &QIODevice::readyRead, this, &SoundInput::arrived);
        return {};
    }

    void stop() override
    {
        if (!m_source)
            return;
        std::unique_ptr<QAudioSource> source = std::move(m_source);
        source->disconnect(this);
        if (m_io)
            m_io->disconnect(this);
        m_io = nullptr;
        source->stop();
    }

    int sampleRate() const override { return m_rate; }
    QString deviceName() const override { return m_device.description(); }

    qint64 read(qint16 *out, qint64 max) override
    {
        if (!m_io || max <= 0)
            return 0;
        const qint64 got = m_io->read(reinterpret_cast<char *>(out), max * 2);
        return got > 0 ? got / 2 : 0; // whole samples: the device delivers them so
    }

private:
    static QString errorText(QAudio::Error error)
    {
        switch (error) {
        case QAudio::OpenError:
            return QStringLiteral("it cannot be opened (busy, or unplugged)");
        case QAudio::IOError:
            return QStringLiteral("it stopped delivering sound (unplugged?)");
        case QAudio::FatalError:
            return QStringLiteral("it is no longer usable");
        default:
            return QStringLiteral("it does not deliver sound");
        }
    }

    QAudioDevice m_device;
    int m_rate;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_io = nullptr; // owned by m_source
};

platform::Result<std::unique_ptr<SoundInput>> inputOf(const QAudioDevice &device)
{
    for (int rate : InputRates) {
        if (device.isFormatSupported(monoAt(rate)))
            return std::unique_ptr<SoundInput>(std::make_unique<DeviceInput>(device, rate));
    }
    return fail(FailureKind::Refused,
                QStringLiteral("the sound input %1 cannot deliver 16-bit mono at any of 48000, "
                               "44100, 22050, 11025 and 8000 Hz")
                    .arg(device.description()));
}

} // namespace

std::vector<InputDevice> inputDevices()
{
    return listedDevices<InputDevice>(QMediaDevices::defaultAudioInput(), QMediaDevices::audioInputs());
}

platform::Result<std::unique_ptr<SoundInput>> openSoundInput(const QString &deviceId)
{
    if (deviceId.isEmpty()) {
        const QAudioDevice preferred = QMediaDevices::defaultAudioInput();
        if (preferred.isNull())
            return fail(FailureKind::NotFound,
                        QStringLiteral("no sound input: nothing can be received (is the sound "
                                       "server running?)"));
        return inputOf(preferred);
    }
    if (const std::optional<QAudioDevice> device = deviceWithId(deviceId, QMediaDevices::audioInputs()))
        return inputOf(*device);
    return fail(FailureKind::NotFound,
                QStringLiteral("the sound input %1 is not present (unplugged?)").arg(deviceId));
}

} // namespace sstv
