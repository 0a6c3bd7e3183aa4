/*
 * Looks the face up in a fixed table built on the first call; the match is exact, letter case
 * included, and an unlisted name comes back unchanged.
 */
#include "report/ui/PrintFaces.h"

#include <QHash>

QString PrintFaceFor(const QString& face)
{
    static const QHash<QString, QString> kStandIns = {
        {QStringLiteral("Times New Roman Cyr"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")},
    };
    return kStandIns.value(face, face);
}
