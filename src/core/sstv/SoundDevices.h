#pragma once

#include <QAudioDevice>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace sstv {

// The sound devices of one direction as the operator chooses among them: the system's default
// first, then the others, each by its stable id and the name it shows. Device is InputDevice or
// OutputDevice.
template <class Device>
std::vector<Device> listedDevices(const QAudioDevice &preferred, const QList<QAudioDevice> &all)
{
    std::vector<Device> devices;
    if (!preferred.isNull())
        devices.push_back({QString::fromUtf8(preferred.id()), preferred.description()});
    for (const QAudioDevice &device : all) {
        if (device.id() != preferred.id())
            devices.push_back({QString::fromUtf8(device.id()), device.description()});
    }
    return devices;
}

// The device whose id the settings keep, when it is present now.
inline std::optional<QAudioDevice> deviceWithId(const QString &id, const QList<QAudioDevice> &all)
{
    for (const QAudioDevice &device : all) {
        if (QString::fromUtf8(device.id()) == id)
            return device;
    }
    return std::nullopt;
}

} // namespace sstv
