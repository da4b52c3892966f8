#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace clipboard {

void setText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

QString text()
{
    return QGuiApplication::clipboard()->text();
}

void clear()
{
    QGuiApplication::clipboard()->clear();
}

} // namespace clipboard
