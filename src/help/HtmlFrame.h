#pragma once

#include "HtmlLinkEvent.h"

#include <QList>
#include <QTextBrowser>

// One read-only page viewer: the whole viewer of a plain page, or one frame of
// a frameset. It follows no link itself; it reports each activated link with
// the target the link names, which Qt's own HTML reader drops.
class HtmlFrame : public QTextBrowser {
    Q_OBJECT

public:
    struct Link {
        QUrl url;
        QString target;
    };

    explicit HtmlFrame(const QString &name = QString(), QWidget *parent = nullptr);

    const QString &frameName() const { return name; }
    // Shows the page at location, scrolled to its fragment if it has one.
    // False, with the current page kept, when the page cannot be read.
    bool showPage(const QUrl &location);
    // The links of the current page, in document order.
    const QList<Link> &links() const { return pageLinks; }

signals:
    void linkActivated(const HtmlLinkEvent &event);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QString indexLinks(const QString &html, const QUrl &location);
    void activate(const QUrl &href);

    QString name;
    QList<Link> pageLinks;
};
