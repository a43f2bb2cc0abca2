#pragma once

#include "SoundInterface.h"
#include "settings/InterfaceDriverType.h"

#include <QString>
#include <QStringList>
#include <optional>

class Options;

// Lists the sound devices by running the sweep recorder's list mode and
// reading its report. One parser serves one discovery: it does all its work
// in the constructor, on the caller's thread, and is only read afterwards.
class SoundInterfaceParser {
public:
    static inline const QString reportFileName = QStringLiteral("recImpOutput.txt");
    // The one-line script that runs the list mode where the tool folder's
    // name cannot stand on the interpreter's own line.
    static inline const QString listScriptName = QStringLiteral("drcWrapperListDevices.bat");

    // Runs the recorder build of the settings' driver type with "-l", its
    // output captured in "recImpOutput.txt" in the working directory, waits
    // for it, and parses the report. Failures leave a trace on the console
    // and shorter (or empty) lists, never more.
    explicit SoundInterfaceParser(const Options &options);

    // Parses a "recImpOutput.txt" already in the working directory without
    // running anything, as the constructor does after its run.
    static SoundInterfaceParser ofExistingReport();

    // What follows "cmd.exe /c " for the list mode:
    //   ""<tool folder>\Rec_imp.win32\rec_impDS.exe" -l 1>recImpOutput.txt 2>&1"
    // None, after a diagnostic, without a tool folder or when the folder holds
    // a character that line cannot carry.
    static std::optional<QString> listModeInterpreterText(const Options &options);
    // Runs the list mode into "recImpOutput.txt": on that line where the
    // folder's name can stand in it, else the same command as the one line of
    // "drcWrapperListDevices.bat" (a "%" in the name, which the interpreter
    // would expand on its own line). False, after a diagnostic, without a tool
    // folder, for a name no script line can carry either (a double quote or a
    // line break), or when the run failed.
    static bool runListMode(const Options &options);
    static bool runListMode(const QString &root, std::optional<InterfaceDriverType> driverType);

    const SoundInterfaces &getAllSoundInterfaces() const { return allSoundcards; }
    const SoundInterfaces &getPlaybackInterfaces() const { return playbackSoundcards; }
    const SoundInterfaces &getRecordingInterfaces() const { return recordingSoundcards; }

private:
    SoundInterfaceParser() = default;

    void parseResultsFile();
    void formDeviceLists();

    SoundInterfaces allSoundcards;
    SoundInterfaces playbackSoundcards;
    SoundInterfaces recordingSoundcards;
};
