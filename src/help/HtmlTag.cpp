/*
 * Finds start tags and element text in HTML with regular expressions instead of a full parser.
 * Both lookups first blank the comments, so a tag inside one is not found, and decode entities in
 * what they return. Tag positions index the text the caller passed in, because blanking keeps its
 * length.
 */
#include "HtmlTag.h"

#include <QRegularExpression>

namespace {

QString decodeEntities(QString text)
{
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    // Ampersands come last, so a decoded one cannot start another entity: "&amp;lt;" ends as
    // "&lt;", not as "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// Comments are blanked rather than removed so that tag positions stay those
// of the original text.
QString blankComments(QString html)
{
    static const QRegularExpression comment(QStringLiteral("<!--.*?-->"),
                                            QRegularExpression::DotMatchesEverythingOption);
    auto it = comment.globalMatch(html);
    while (it.hasNext()) {
        const auto match = it.next();
        html.replace(match.capturedStart(), match.capturedLength(), QString(match.capturedLength(), u' '));
    }
    return html;
}

} // namespace

QList<HtmlTag> HtmlTag::find(const QString &html, const QString &name)
{
    // The lookahead wants a space, "/" or ">" right after the name, so a search for "frame" passes
    // over "<frameset>".
    const QRegularExpression tagPattern(QStringLiteral("<%1(?=[\\s/>])([^>]*)>").arg(QRegularExpression::escape(name)),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attributePattern(
        QStringLiteral("([A-Za-z_:][-A-Za-z0-9_:.]*)(?:\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'=<>`]+)))?"));

    QList<HtmlTag> tags;
    auto it = tagPattern.globalMatch(blankComments(html));
    while (it.hasNext()) {
        const auto match = it.next();
        HtmlTag tag;
        tag.tagStart = match.capturedStart();
        tag.tagLength = match.capturedLength();
        auto attributes = attributePattern.globalMatch(match.captured(1));
        while (attributes.hasNext()) {
            const auto attribute = attributes.next();
            QString value;
            for (int group = 2; group <= 4; ++group) {
                // A group that took no part in the match starts at -1, so the value comes from
                // whichever quoting style matched. An attribute without a value is still stored,
                // with an empty text, and has() finds it.
                if (attribute.capturedStart(group) >= 0)
                    value = attribute.captured(group);
            }
            tag.attributes.insert(attribute.captured(1).toLower(), decodeEntities(value));
        }
        tags.append(tag);
    }
    return tags;
}

QString HtmlTag::elementText(const QString &html, const QString &name)
{
    const QRegularExpression pattern(
        QStringLiteral("<%1(?:\\s[^>]*)?>(.*?)</%1\\s*>").arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Runs of whitespace and line breaks become single spaces before the entities are decoded;
    // tags nested in the element stay in the text.
    const auto match = pattern.match(blankComments(html));
    return match.hasMatch() ? decodeEntities(match.captured(1).simplified()) : QString();
}
