#pragma once

#include "measurement/ToolJob.h"

#include <QList>
#include <QString>

// Combines microphone positions off the GUI thread: reading nine positions'
// pairs at 96000 and their transforms would stall the window noticeably.
class PositionCombineJob : public ToolJob {
    Q_OBJECT

public:
    explicit PositionCombineJob(QObject *parent = nullptr);

    // Refused (false) while a combination runs.
    bool start(const QString &root, const QString &rate, const QList<int> &positions);

signals:
    // `problem` is empty when the pair is in place.
    void finished(const QString &problem);
};
