#pragma once
// Hands an address to the system (the default mail program or browser).
// Replaceable, so that tests can see what would be opened.
#include <QUrl>

#include <functional>

namespace UrlOpener {
using Opener = std::function<bool(const QUrl &)>;
bool open(const QUrl &url);
// Null restores the system's handler (QDesktopServices::openUrl).
void setOpener(Opener opener);

// "plexora.link not configured" shown as an error toast: the control's
// address is not set on this computer.
void showNotConfigured();
} // namespace UrlOpener
