#pragma once

#include <QString>
#include <QUrl>

// An activated link of a help page: where it leads, the frame it names as its
// target (empty for none) and the frame it was activated in (empty when the
// page is not part of a frameset).
struct HtmlLinkEvent {
    QUrl url;
    QString target;
    QString frame;

    bool insideFrameset() const { return !frame.isEmpty(); }
};
