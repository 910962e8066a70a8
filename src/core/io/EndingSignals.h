#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace platform {

// The ends a desktop session or a terminal gives a program (SIGTERM, SIGHUP, SIGINT), turned into
// a call from the event loop: ending(the signal's name, "SIGTERM"). The handler only writes the
// signal's number into a pipe, which the event loop reads; after the first, the signals act at
// once again, as they would without this. False when the pipe cannot be made: the signals then
// keep their default action. Once a program.
bool catchEndingSignals(QObject *owner, std::function<void(const QString &name)> ending);

} // namespace platform
