#pragma once

#include <QList>
#include <QMap>
#include <QString>

// One start tag found in an HTML text, with its attributes. The help pages are
// our own, so a small scanner is enough: it finds tags by name, skips comments
// and reads quoted, single-quoted and bare attribute values.
class HtmlTag {
public:
    // Every start tag named `name` (letter case ignored), in document order.
    static QList<HtmlTag> find(const QString &html, const QString &name);
    // The text between the first <name> and its </name>, or an empty text.
    static QString elementText(const QString &html, const QString &name);

    qsizetype start() const { return tagStart; }
    qsizetype length() const { return tagLength; }
    bool has(const QString &attribute) const { return attributes.contains(attribute.toLower()); }
    QString value(const QString &attribute) const { return attributes.value(attribute.toLower()); }

private:
    qsizetype tagStart = 0;
    qsizetype tagLength = 0;
    QMap<QString, QString> attributes;
};
