#pragma once

// The keep-awake lock on Linux desktops, through D-Bus: a "sleep:idle" inhibitor of
// org.freedesktop.login1 on the system bus; where that service is missing, the
// org.freedesktop.ScreenSaver inhibitor on the session bus; where neither answers,
// nothing, silently. Every call is asynchronous: the lock never blocks its caller.
// Use it on one thread, which runs an event loop.

#include <memory>

#include <QString>

#include "platform/keep_awake.h"

namespace quillbarge::platform {

// The buses by address; an empty address is the standard system or session bus. Nothing
// connects before the first setEnabled(true).
std::shared_ptr<KeepAwake> dbusKeepAwake(const QString& systemBusAddress = {},
                                         const QString& sessionBusAddress = {});

}  // namespace quillbarge::platform
