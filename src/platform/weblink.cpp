#include "platform/weblink.h"

#include <QDesktopServices>
#include <QUrl>

namespace weblink {

bool open(const QString& address)
{
    return QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

} // namespace weblink
