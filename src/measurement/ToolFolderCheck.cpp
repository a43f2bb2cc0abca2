/*
 * Looks for three programs below a folder and words what is missing as one sentence for the user.
 */
#include "ToolFolderCheck.h"

#include "RecorderProgram.h"
#include "tools/ToolFolder.h"

#include <QDir>
#include <QFileInfo>

QStringList ToolFolderCheck::missingParts(const QString &root, std::optional<InterfaceDriverType> driverType)
{
    // Each part is appended to root as it stands, so it has to begin with a separator, which
    // mid(1) takes off again for display.
    const QString parts[] = {
        ToolFolder::drcSampleFolder + QStringLiteral("\\drc.exe"),
        ToolFolder::soxProgram,
        ToolFolder::recorderFolder + QLatin1Char('\\') + RecorderProgram::fileName(driverType),
    };
    QStringList missing;
    for (const QString &part : parts) {
        if (!QFileInfo(ToolFolder::fileSystemPath(root + part)).isFile())
            missing << QDir::toNativeSeparators(part.mid(1).replace(QLatin1Char('\\'), QLatin1Char('/')));
    }
    return missing;
}

QString ToolFolderCheck::problem(const QString &root, std::optional<InterfaceDriverType> driverType)
{
    QStringList missing = missingParts(root, driverType);
    if (missing.isEmpty())
        return QString();
    const QString last = missing.takeLast();
    // One missing part stands alone; three read "a, b and c".
    const QString list = missing.isEmpty() ? last : missing.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    const QString shown = ToolFolder::shownPath(root);
    // Both arguments go in at once, so a "%2" in the folder's name stays as it is.
    return QStringLiteral("%1 is not a tool folder: it lacks %2; quillet-tool-folder \"%1\" makes one there")
        .arg(shown, list);
}
