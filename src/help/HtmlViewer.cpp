/*
 * Loads a page as one or several HtmlFrame widgets inside a content widget that is swapped as a
 * whole. setPage builds the new frames and their layout before touching the current ones, then
 * hands both to replaceFrames, which wires up the link signals. An activated link leaves through
 * linkActivated; followFrameLink takes it back in, either into one frame or through setPage again.
 */
#include "HtmlViewer.h"

#include "tools/Diagnostics.h"

#include "FramesetPage.h"
#include "HtmlFrame.h"
#include "PageSource.h"

#include <QBoxLayout>
#include <QDebug>

namespace {

// The gap between two frames, where a frameset would draw its border.
constexpr int frameGap = 4;

} // namespace

HtmlViewer::HtmlViewer(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *box = new QHBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    replaceFrames({new HtmlFrame}, box);
}

bool HtmlViewer::setPage(const QUrl &pageLocation)
{
    QString html;
    if (!PageSource::read(pageLocation, html))
        return false;

    const auto framesetPage = FramesetPage::parse(html, PageSource::document(pageLocation));
    if (!framesetPage) {
        auto *single = new HtmlFrame;
        // The page is loaded before anything is replaced, so a failure leaves the viewer as it
        // was. The frame has no parent yet and must be deleted here.
        if (!single->showPage(pageLocation)) {
            delete single;
            return false;
        }
        location = pageLocation;
        frameset = false;
        auto *box = new QHBoxLayout;
        box->setContentsMargins(0, 0, 0, 0);
        replaceFrames({single}, box);
        return true;
    }

    auto *box = new QBoxLayout(framesetPage->isColumns() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(frameGap);
    QList<HtmlFrame *> frames;
    for (const FramesetPage::Frame &wanted : framesetPage->frames()) {
        // An unnamed frame still gets a name: its links are frame links too.
        auto *frame = new HtmlFrame(wanted.name.isEmpty() ? QStringLiteral("frame%1").arg(frames.size()) : wanted.name);
        if (!wanted.source.isEmpty() && !frame->showPage(wanted.source))
            Diagnostics::report(QStringLiteral("HtmlViewer: cannot load frame ") + frame->frameName() +
                                QStringLiteral(" from ") + wanted.source.toString());
        // A pixel size pins the frame along the frameset's direction, its width in columns and its
        // height in rows; without one, the stretch sets its share.
        if (wanted.pixels > 0) {
            if (framesetPage->isColumns())
                frame->setFixedWidth(wanted.pixels);
            else
                frame->setFixedHeight(wanted.pixels);
        }
        box->addWidget(frame, wanted.stretch);
        frames.append(frame);
    }
    location = pageLocation;
    frameset = true;
    replaceFrames(frames, box);
    return true;
}

bool HtmlViewer::followFrameLink(const HtmlLinkEvent &event)
{
    QString target = event.target;
    if (target.isEmpty() || target == QLatin1String("_self"))
        target = event.frame;
    // Loading into one frame leaves location alone, so page() still names what setPage last
    // loaded.
    if (HtmlFrame *into = frame(target))
        return into->showPage(event.url);
    return setPage(event.url);
}

HtmlFrame *HtmlViewer::frame(const QString &name) const
{
    for (HtmlFrame *candidate : frameList) {
        if (candidate->frameName() == name)
            return candidate;
    }
    return nullptr;
}

void HtmlViewer::replaceFrames(QList<HtmlFrame *> frames, QBoxLayout *box)
{
    // The old frames may be the very senders of the link being followed, so
    // they are only taken away, and deleted once the event loop comes back.
    if (content) {
        content->hide();
        layout()->removeWidget(content);
        content->deleteLater();
    }
    content = new QWidget;
    // Setting the layout makes content the parent of the frames, both those in box now and those
    // added below, so deleting content later takes its frames along.
    content->setLayout(box);
    // The constructor and the plain page pass an empty box with their one frame; for a frameset,
    // setPage has already placed the frames with their stretches.
    if (box->count() == 0) {
        for (HtmlFrame *frame : frames)
            box->addWidget(frame, 1);
    }
    for (HtmlFrame *frame : frames)
        connect(frame, &HtmlFrame::linkActivated, this, &HtmlViewer::linkActivated);
    frameList = std::move(frames);
    layout()->addWidget(content);
}
