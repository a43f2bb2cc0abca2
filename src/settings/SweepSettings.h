#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// What the Record Sweep tab remembers from one start to the next: the
// devices by name (their numbers change as devices come and go), the
// channels counted from 0 and the rate; and the rate of the last recording
// or filter run, which the filter tabs and Results open on. Kept in the
// settings record beside its older values, so that a file without them reads
// as before, and a damaged one of them is dropped rather than the whole file.
class SweepSettings {
public:
    struct Choice {
        QString playbackDevice;
        QString recordingDevice;
        int leftChannel = 0;
        int rightChannel = 1;
        int inputChannel = 0;
        QString rate;
        bool operator==(const Choice &) const = default;
    };

    std::optional<Choice> choice;
    std::optional<QString> lastRate;
    // How many microphone positions one recording measures; 1 is the single
    // spot of every file written before several were offered.
    int microphonePositions = 1;

    bool operator==(const SweepSettings &) const = default;

    void insertInto(QJsonObject &record) const;
    // Takes what the record holds of these values; anything damaged reads as none.
    static SweepSettings readFrom(const QJsonObject &record);
};
