#pragma once

#include <QFile>
#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

// The one crossing between the model's text (UTF-8 std::string) and the widgets' QString.
inline QString toQt(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string toStd(const QString& text)
{
    return text.toStdString();
}

// Paths cross in the file system's encoding of names, through Qt's own rule for it.
inline QString pathText(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

inline std::filesystem::path toPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// A name and the same name with trailing spaces denote one file on disk.
inline std::filesystem::path diskPath(QString name)
{
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return toPath(name);
}
