#include "dialogs/cfiledialog.h"

#include "platform/prompts.h"

#include <QFileInfo>

namespace {

const QChar kNul(u'\0');

QString titleOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

QString cFileDialog::platformFilter() const
{
    QString converted = Filter;
    converted.replace(QLatin1Char('|'), kNul);
    return converted + kNul + kNul;
}

QString cFileDialog::qtFilter() const
{
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size() || (i == 0 && !parts[0].isEmpty()); i += 2) {
        const QString& description = parts[i];
        // Windows separates patterns with ';', Qt with spaces; no pattern means all files.
        QString patterns = i + 1 < parts.size() ? parts[i + 1] : QString();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (patterns.trimmed().isEmpty())
            patterns = QStringLiteral("*");
        if (description.isEmpty() && patterns == QStringLiteral("*") && i > 0)
            continue;
        const QString suffix = QStringLiteral("(%1)").arg(patterns);
        filters << (description.endsWith(suffix) ? description : description + " " + suffix);
    }
    return filters.join(QStringLiteral(";;"));
}

void cFileDialog::ShowOpen()
{
    const bool multiple = (flags & AllowMultiSelect) != 0;
    Prompts::FileRequest request{DialogTitle, InitDir, Filename, qtFilter(), (flags & HideReadOnlyFlag) == 0, multiple};
    const auto chosen = prompts_.openFile(request);
    if (!chosen || chosen->files.isEmpty())
        return; // callers see a cancel as Filename left as it was
    if (multiple && chosen->files.size() > 1) {
        const QString dir = QFileInfo(chosen->files.first()).absolutePath();
        Filename = dir;
        for (const QString& f : chosen->files)
            Filename += kNul + titleOf(f);
        Filename += QString(2, kNul);
    } else {
        Filename = chosen->files.first();
    }
    FileTitle = titleOf(chosen->files.first());
    flags = (flags & ~ReadOnlyFlag) | (chosen->readOnly ? ReadOnlyFlag : 0);
    if (multiple)
        flags |= Explorer;
}

void cFileDialog::ShowSave()
{
    Prompts::FileRequest request{DialogTitle, InitDir, Filename, qtFilter(), false, false};
    const auto chosen = prompts_.saveFile(request);
    if (!chosen || chosen->files.isEmpty()) {
        if (CancelError)
            DialogTitle = QStringLiteral("Save Canceled by user");
        return;
    }
    Filename = chosen->files.first();
    if (!DefaultExt.isEmpty() && QFileInfo(Filename).suffix().isEmpty())
        Filename += QLatin1Char('.') + DefaultExt;
    FileTitle = titleOf(Filename);
}

bool cFileDialog::ParseMultiFileName(QString& sDir, QStringList& sFiles, int& lFileCount) const
{
    const qsizetype end = Filename.indexOf(QString(2, kNul));
    if (end < 0)
        return false;
    const QString names = Filename.left(end);
    if (names.contains(kNul)) {
        QStringList pieces = names.split(kNul);
        sDir = pieces.takeFirst();
        while (sDir.size() > 1 && sDir.endsWith(QLatin1Char('/')))
            sDir.chop(1);
        for (const QString& name : pieces) {
            ++lFileCount;
            sFiles.append(name);
        }
        return true;
    }
    lFileCount = 1;
    const qsizetype slash = names.lastIndexOf(QLatin1Char('/'));
    sDir = slash < 0 ? QString() : names.left(slash + 1);
    sFiles = QStringList{names.mid(slash + 1)};
    return true;
}
