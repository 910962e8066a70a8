#pragma once

#include <QString>

namespace platform {

// The caption of message boxes that have no title of their own.
inline QString programCaption()
{
    return QStringLiteral("zimvel");
}

} // namespace platform
