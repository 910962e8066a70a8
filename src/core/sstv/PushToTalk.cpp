#include "core/sstv/PushToTalk.h"

#include <hamlib/rig.h>

#include <QByteArray>

namespace sstv {

namespace {

using platform::fail;
using platform::FailureKind;

QString hamlibReason(int code)
{
    return QString::fromUtf8(rigerror2(code)).trimmed(); // the reason alone, no debug trace
}

// A rig under hamlib's control, open for its whole life; the transmitter is released when it
// goes.
class RigPushToTalk : public PushToTalk
{
public:
    RigPushToTalk(RIG *rig, QString what) : m_rig(rig), m_what(std::move(what)) {}
    ~RigPushToTalk() override
    {
        (void)release(); // nobody is left to tell; the rig was told
        rig_close(m_rig);
        rig_cleanup(m_rig);
    }

    platform::Status key() override
    {
        if (const int code = rig_set_ptt(m_rig, RIG_VFO_CURR, RIG_PTT_ON); code != RIG_OK)
            return fail(FailureKind::Io,
                        QStringLiteral("cannot key %1: %2").arg(m_what, hamlibReason(code)));
        m_keyed = true;
        return {};
    }
    platform::Status release() override
    {
        if (!m_keyed)
            return {};
        m_keyed = false;
        // Tried once even when the rig stopped answering; a refusal is said, never hidden: the
        // transmitter may be left on the air.
        if (const int code = rig_set_ptt(m_rig, RIG_VFO_CURR, RIG_PTT_OFF); code != RIG_OK)
            return fail(FailureKind::Io,
                        QStringLiteral("could not release the push-to-talk of %1: %2 — the "
                                       "transmitter may still be keyed")
                            .arg(m_what, hamlibReason(code)));
        return {};
    }
    bool isKeyed() const override { return m_keyed; }

private:
    RIG *m_rig;
    QString m_what;
    bool m_keyed = false;
};

bool setConf(RIG *rig, const char *name, const QByteArray &value)
{
    const token_t token = rig_token_lookup(rig, name);
    return token != RIG_CONF_END && rig_set_conf(rig, token, value.constData()) == RIG_OK;
}

} // namespace

platform::Result<std::unique_ptr<PushToTalk>> makePushToTalk(const StationSettings &settings)
{
    if (settings.ptt == PttMethod::Vox)
        return std::unique_ptr<PushToTalk>(std::make_unique<VoxPushToTalk>());
    rig_set_debug(RIG_DEBUG_NONE);
    const QString what =
        settings.rigPort.isEmpty()
            ? QStringLiteral("the rig (hamlib model %1)").arg(settings.rigModel)
            : QStringLiteral("the rig (hamlib model %1, port %2)")
                  .arg(settings.rigModel)
                  .arg(settings.rigPort);
    RIG *rig = rig_init(rig_model_t(settings.rigModel));
    if (!rig)
        return fail(FailureKind::Refused,
                    QStringLiteral("cannot open %1: hamlib knows no such model").arg(what));
    if (!settings.rigPort.isEmpty())
        (void)setConf(rig, "rig_pathname", settings.rigPort.toLocal8Bit());
    if (settings.rigSpeed > 0)
        (void)setConf(rig, "serial_speed", QByteArray::number(settings.rigSpeed));
    // A rig whose model names no way of keying (hamlib's dummy) is keyed by its own command.
    if (rig->state.pttport.type.ptt == RIG_PTT_NONE)
        (void)setConf(rig, "ptt_type", "RIG");
    // A rig that does not answer is given up quickly: the operator is waiting.
    (void)setConf(rig, "timeout", "500");
    (void)setConf(rig, "retry", "0");
    if (const int code = rig_open(rig); code != RIG_OK) {
        rig_cleanup(rig);
        return fail(FailureKind::Io,
                    QStringLiteral("cannot open %1: %2").arg(what, hamlibReason(code)));
    }
    return std::unique_ptr<PushToTalk>(std::make_unique<RigPushToTalk>(rig, what));
}

} // namespace sstv
