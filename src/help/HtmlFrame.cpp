#include "HtmlFrame.h"

#include "HtmlTag.h"
#include "PageSource.h"

#include <QScrollBar>
#include <QTextDocument>

namespace {

// Each link's href is replaced by its index in the page's link list, so an
// activation can be traced back to the very link and its target.
const QString linkScheme = QStringLiteral("quillet-link");

} // namespace

HtmlFrame::HtmlFrame(const QString &name, QWidget *parent) : QTextBrowser(parent), name(name)
{
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HtmlFrame::activate);
}

bool HtmlFrame::showPage(const QUrl &location)
{
    const bool sameDocument = !source().isEmpty() && PageSource::document(location) == PageSource::document(source());
    if (!sameDocument) {
        // Read once beforehand so that a page that cannot be read leaves the
        // current one in place; Qt's viewer would show an empty page instead.
        QString probe;
        if (!PageSource::read(location, probe))
            return false;
    }
    setSource(location, QTextDocument::HtmlResource);
    if (sameDocument) {
        // Qt only moves when the fragment changes; a second click on the same
        // entry should bring its section back into view as well.
        if (location.hasFragment())
            scrollToAnchor(location.fragment());
        else
            verticalScrollBar()->setValue(0);
    }
    return true;
}

// Every document the viewer shows passes through here, also when it goes back
// in its history, so the links always match the page on screen.
QVariant HtmlFrame::loadResource(int type, const QUrl &resourceName)
{
    if (type != QTextDocument::HtmlResource)
        return QTextBrowser::loadResource(type, resourceName);
    QString html;
    if (!PageSource::read(resourceName, html))
        return {};
    return indexLinks(html, resourceName);
}

QString HtmlFrame::indexLinks(const QString &html, const QUrl &location)
{
    QString defaultTarget;
    const auto bases = HtmlTag::find(html, QStringLiteral("base"));
    if (!bases.isEmpty())
        defaultTarget = bases.constFirst().value(QStringLiteral("target"));

    pageLinks.clear();
    QString rewritten;
    qsizetype copied = 0;
    for (const HtmlTag &tag : HtmlTag::find(html, QStringLiteral("a"))) {
        if (!tag.has(QStringLiteral("href")))
            continue;
        const QString target = tag.has(QStringLiteral("target")) ? tag.value(QStringLiteral("target")) : defaultTarget;
        pageLinks.append({location.resolved(QUrl(tag.value(QStringLiteral("href")))), target});
        QString replacement = QStringLiteral("<a href=\"%1:%2\"").arg(linkScheme).arg(pageLinks.size() - 1);
        for (const QString &kept : {QStringLiteral("name"), QStringLiteral("id"), QStringLiteral("class"),
                                    QStringLiteral("style"), QStringLiteral("title")}) {
            if (tag.has(kept))
                replacement += QStringLiteral(" %1=\"%2\"").arg(kept, tag.value(kept).toHtmlEscaped());
        }
        replacement += u'>';
        rewritten += html.mid(copied, tag.start() - copied);
        rewritten += replacement;
        copied = tag.start() + tag.length();
    }
    rewritten += html.mid(copied);
    return rewritten;
}

void HtmlFrame::activate(const QUrl &href)
{
    HtmlLinkEvent event;
    event.frame = name;
    if (href.scheme() == linkScheme) {
        bool ok = false;
        const int index = href.path().toInt(&ok);
        if (!ok || index < 0 || index >= pageLinks.size())
            return;
        event.url = pageLinks[index].url;
        event.target = pageLinks[index].target;
    } else {
        event.url = source().resolved(href);
    }
    emit linkActivated(event);
}
