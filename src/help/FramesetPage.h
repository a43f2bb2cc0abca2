#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// The layout of a frameset page: the frames side by side (cols) or one above
// the other (rows), each with its name, its first page and its share of the
// room. One level of frames is all the help needs; a nested frameset is read
// as the frames of the outer one.
class FramesetPage {
public:
    struct Frame {
        QString name;
        QUrl source;
        // Either a share of the room (stretch > 0) or a fixed size in pixels.
        int stretch = 0;
        int pixels = 0;
    };

    // nullopt when the page holds no frameset.
    static std::optional<FramesetPage> parse(const QString &html, const QUrl &location);

    bool isColumns() const { return columns; }
    const QList<Frame> &frames() const { return frameList; }
    const QString &title() const { return pageTitle; }

private:
    bool columns = true;
    QList<Frame> frameList;
    QString pageTitle;
};
