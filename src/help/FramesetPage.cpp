/*
 * Turns the first frameset of an HTML page into a flat list of frames with their names, addresses
 * and shares of the room. parse() first reads a size for each frame, then adds up percentages and
 * weights over the whole list, and only then can it compute the stretch of a relative frame.
 */
#include "FramesetPage.h"

#include "HtmlTag.h"

#include <QStringList>
#include <algorithm>

namespace {

struct Size {
    enum Kind { Percent, Relative, Pixels } kind = Relative;
    int value = 1;
};

Size parseSize(QString text)
{
    text = text.trimmed();
    bool ok = false;
    if (text.endsWith(u'%')) {
        const int value = text.chopped(1).trimmed().toInt(&ok);
        if (ok && value > 0)
            return {Size::Percent, value};
    } else if (text.endsWith(u'*')) {
        const QString weight = text.chopped(1).trimmed();
        const int value = weight.isEmpty() ? 1 : weight.toInt(&ok);
        if (weight.isEmpty() || (ok && value > 0))
            return {Size::Relative, value};
    } else {
        const int value = text.toInt(&ok);
        if (ok && value > 0)
            return {Size::Pixels, value};
    }
    // Unreadable, zero or negative sizes count as "*", one relative share.
    return {};
}

} // namespace

std::optional<FramesetPage> FramesetPage::parse(const QString &html, const QUrl &location)
{
    const auto framesets = HtmlTag::find(html, QStringLiteral("frameset"));
    if (framesets.isEmpty())
        return std::nullopt;

    FramesetPage page;
    page.pageTitle = HtmlTag::elementText(html, QStringLiteral("title"));
    const HtmlTag &frameset = framesets.constFirst();
    // Columns win when both attributes are given, and also when neither is.
    page.columns = frameset.has(QStringLiteral("cols")) || !frameset.has(QStringLiteral("rows"));
    const QStringList sizeTexts =
        frameset.value(page.columns ? QStringLiteral("cols") : QStringLiteral("rows")).split(u',', Qt::SkipEmptyParts);

    const auto frameTags = HtmlTag::find(html.mid(frameset.start()), QStringLiteral("frame"));
    QList<Size> sizes;
    // Frames beyond the listed sizes get one relative share each; surplus sizes are ignored.
    for (qsizetype i = 0; i < frameTags.size(); ++i)
        sizes.append(i < sizeTexts.size() ? parseSize(sizeTexts[i]) : Size{});

    // Relative frames share what the percentages leave over, by weight.
    int percentUsed = 0;
    int relativeWeight = 0;
    for (const Size &size : sizes) {
        if (size.kind == Size::Percent)
            percentUsed += size.value;
        else if (size.kind == Size::Relative)
            relativeWeight += size.value;
    }
    const int percentLeft = std::max(100 - percentUsed, 0);

    for (qsizetype i = 0; i < frameTags.size(); ++i) {
        Frame frame;
        frame.name = frameTags[i].value(QStringLiteral("name"));
        const QString source = frameTags[i].value(QStringLiteral("src"));
        // An empty src keeps an empty address; resolving it would give the frameset page itself.
        if (!source.isEmpty())
            frame.source = location.resolved(QUrl(source));
        switch (sizes[i].kind) {
        case Size::Percent:
            frame.stretch = sizes[i].value;
            break;
        case Size::Relative:
            // For "20%,*,3*" 80 percent are left for a total weight of 4, giving 20 and 60. The
            // weight is at least 1 here, as this frame was counted in it, and the minimum of 1
            // keeps rounding from making the stretch 0. With nothing left over, the bare weights
            // serve as stretch.
            frame.stretch =
                percentLeft > 0 ? std::max(1, percentLeft * sizes[i].value / relativeWeight) : sizes[i].value;
            break;
        case Size::Pixels:
            frame.pixels = sizes[i].value;
            break;
        }
        page.frameList.append(frame);
    }
    return page;
}
