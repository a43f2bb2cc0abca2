#pragma once

#include "HtmlLinkEvent.h"

#include <QList>
#include <QUrl>
#include <QWidget>

class HtmlFrame;
class QBoxLayout;

// The page viewer of a help window. A plain page fills one frame; a frameset
// page is shown as its frames side by side (or stacked), each a viewer of its
// own that scrolls by itself, in the proportions the frameset gives. Qt's
// HTML viewer has no frames, so this is the least that shows one.
class HtmlViewer : public QWidget {
    Q_OBJECT

public:
    explicit HtmlViewer(QWidget *parent = nullptr);

    // Replaces the whole page. False, with the current page kept, when the
    // page cannot be read. A frame whose own page cannot be read stays empty.
    bool setPage(const QUrl &location);
    // Follows a link activated inside a frame: into the frame it names, into
    // its own frame when it names none, or over the whole page when it names
    // the top or a frame that does not exist.
    bool followFrameLink(const HtmlLinkEvent &event);

    const QUrl &page() const { return location; }
    bool isFrameset() const { return frameset; }
    const QList<HtmlFrame *> &frames() const { return frameList; }
    HtmlFrame *frame(const QString &name) const;

signals:
    void linkActivated(const HtmlLinkEvent &event);

private:
    void replaceFrames(QList<HtmlFrame *> frames, QBoxLayout *layout);

    QUrl location;
    bool frameset = false;
    QList<HtmlFrame *> frameList;
    QWidget *content = nullptr;
};
