#pragma once

#include "analysis/FilterHeadroom.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <vector>

// Everything a user needs to play music through a finished filter with the
// convolvers people use: a PipeWire filter-chain, BruteFIR, Equalizer APO and
// EasyEffects. Each set-up turns the level down by the filter's recommended
// preamp, so that the correction's boosts cannot clip, and each file is put in
// place through the checked write. File paths go into every format in that
// format's own quoted form, or the set-up is refused with the reason, so that
// no folder name can change what a configuration does.
class ConvolverSetups {
public:
    struct Filter {
        QString root; // tool folder path text
        QString rate; // "48000"
        QString name; // "SOFT", "CUSTOM_3"
    };

    // One convolver's set-up: the files written (as the window shows them)
    // and what to do with them, or why it could not be written.
    struct Setup {
        QString convolver;
        QStringList files;
        QString instructions;
        QString failure;
        bool ok() const { return failure.isEmpty(); }
    };

    struct Outcome {
        // Set when the filter itself could not be read; nothing is written then.
        QString failure;
        Headroom headroom{};
        QVector<Setup> setups;
    };

    // Where EasyEffects keeps its impulses below `home`: the Flatpak's folder
    // when that installation's configuration folder exists, the native one otherwise.
    static QString easyEffectsImpulseFolder(const QString &home);

    // Reads the filter, updates its record's headroom and writes every
    // set-up beside it. `home` is the user's home folder.
    static Outcome write(const Filter &filter, const QString &home);

    // Reads the filter and puts its headroom lines into its record, as a run
    // that made it does; the cause in words when the filter cannot be read or
    // the record cannot be written.
    static std::optional<QString> recordHeadroom(const Filter &filter);

    // The same filter name at the other rates that ConvolverFilters holds,
    // in rate order ("Stereo44100SOFT.wav").
    static QStringList otherRates(const Filter &filter);

    // "−7.5 dB" as the window shows it, with a true minus sign.
    static QString preampText(double preampDb);

    // The texts themselves, for a filter at file-system path `wavPath`.
    static QString pipewireText(const QString &wavPath, const Filter &filter, double preampDb, bool standAlone);
    // BruteFIR reads raw mono coefficients, one file per channel; none when a
    // path cannot be named in BruteFIR's strings (they have no escapes).
    static std::optional<QString> brutefirText(const QString &leftPath, const QString &rightPath, int taps,
                                               const Filter &filter, double preampDb);
    static std::optional<QString> equalizerApoText(const QString &wavPath, double preampDb);
    // A text as a PipeWire (SPA JSON) string: quoted, with \, " and control
    // characters escaped.
    static QString spaJsonString(const QString &text);
};
